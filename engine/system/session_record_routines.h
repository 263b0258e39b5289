// The session's record and its documentation: JOURNAL, RECALL_COMMANDS, SAVE and RESTORE (which
// hand over to the library procedures CMSAVE and CMRESTORE) and DOC_LIBRARY.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_doc_library[];
extern const char* const kw_restore[];
extern const char* const kw_save[];

void sp_journal(c_arg& arg);
void sf_recall_commands(c_arg& arg);
void sp_save(c_arg& arg);
void sp_restore(c_arg& arg);
void sp_doc_library(c_arg& arg);

}  // namespace tl
