// JSON_PARSE: JSON text, given or read from a file, into ordered hashes (or dictionaries or
// structures), lists (or arrays) and scalars, parsed by jansson. JSON_SERIALIZE: a structure,
// array, LIST or hash as one line of JSON, written by the free-format writer's JSON style.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_json_parse[];
extern const char* const kw_json_serialize[];

void sf_json_parse(c_arg& arg);
void sf_json_serialize(c_arg& arg);

}  // namespace tl
