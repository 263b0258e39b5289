// The process environment as the engine sees it.
#pragma once

#include "host/host_text.h"

#include <string>
#include <vector>

namespace tl {

// The platform's value, or null when the variable is not set.
const char* raw_getenv(const char* name);

// The value, empty when not set. VUV_TMPDIR alone falls back, when unset, to TMPDIR, TMP,
// TEMP and finally "/tmp/", and that fall-back always ends with "/".
c_host_text get_env(const char* name);

// Sets a variable from "NAME=value" (the value may be empty). False when there is no "=" or
// the name is empty.
bool put_env(const char* assignment);
// "NAME=" removes NAME; otherwise as put_env.
bool put_or_remove_env(const char* assignment);

// Every variable of the process as "NAME=value", sorted by bytes.
std::vector<std::string> environment_listing();

// The machine's name and the login name (USER, else the password entry).
c_host_text host_name();
c_host_text user_name();

}  // namespace tl
