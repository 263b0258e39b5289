// PARSE_URL: a URL split into a structure of its seven parts.
#pragma once

namespace tl {

class c_arg;

void sf_parse_url(c_arg& arg);

}  // namespace tl
