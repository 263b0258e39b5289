// The SAX parser class: a subclass overrides the callback methods it wants; PARSEFILE runs the
// reader over a file, a URL or a text and calls them with each event's data. An error or signal
// raised in a callback halts the parse and is raised again once the reader has returned.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_zudavezorar_parsefile[];

void sf_zudavezorar_init(c_arg& arg);
void sp_zudavezorar_cleanup(c_arg& arg);
void sp_zudavezorar_getproperty(c_arg& arg);
void sp_zudavezorar_setproperty(c_arg& arg);
void sp_zudavezorar_parsefile(c_arg& arg);
void sp_zudavezorar_stopparsing(c_arg& arg);
// ERROR, FATALERROR and WARNING: E_SAX with the position and message.
void sp_zudavezorar_report(c_arg& arg);
// The other callbacks' built-in methods do nothing.
void sp_zudavezorar_default(c_arg& arg);

}  // namespace tl
