// VUV_CONTAINER's methods: a flat list of heap handles of one type (pointers or objects) with
// ADD, COUNT, GET, ISCONTAINED, EQUALS, MOVE, REMOVE and a CLEANUP that destroys every element.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_container_add[];
extern const char* const kw_container_get[];
extern const char* const kw_container_iscontained[];
extern const char* const kw_container_remove[];

void sf_vuv_container_init(c_arg& arg);
void sp_vuv_container_add(c_arg& arg);
void sf_vuv_container_count(c_arg& arg);
void sf_vuv_container_get(c_arg& arg);
void sf_vuv_container_iscontained(c_arg& arg);
void sf_vuv_container_equals(c_arg& arg);
void sp_vuv_container_move(c_arg& arg);
void sp_vuv_container_remove(c_arg& arg);
void sp_vuv_container_cleanup(c_arg& arg);

}  // namespace tl
