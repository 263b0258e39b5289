// READ (from LUN 0), READF (from a unit) and READS (from strings).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_read[];   // FORMAT, PROMPT, TRANSFER_COUNT
extern const char* const kw_readf[];  // FORMAT, PROMPT, TRANSFER_COUNT
extern const char* const kw_reads[];  // FORMAT

void sp_read(c_arg& arg);
void sp_readf(c_arg& arg);
void sp_reads(c_arg& arg);

}  // namespace tl
