// The built-in routines that make, test, inspect and free heap variables and objects: PTR_NEW,
// PTR_VALID, PTR_FREE, OBJ_NEW, OBJ_DESTROY, OBJ_VALID, OBJ_CLASS, OBJ_ISA, OBJ_HASMETHOD,
// HEAP_FREE, HEAP_GC, HEAP_REFCOUNT, HEAP_SAVE, HEAP_NOSAVE and the pointer static methods.
// They are thin over the heap (objects/heap.h) and the executor's class machinery.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_ptr_new[];
extern const char* const kw_handle_valid[];  // PTR_VALID, OBJ_VALID, VUV_POINTER::VALID
extern const char* const kw_obj_class[];
extern const char* const kw_heap_free[];     // HEAP_FREE, HEAP_GC
extern const char* const kw_heap_refcount[];

void sf_ptr_new(c_arg& arg);
void sf_ptr_valid(c_arg& arg);
void sp_ptr_free(c_arg& arg);
void sf_obj_new(c_arg& arg);
void sp_obj_destroy(c_arg& arg);
void sf_obj_valid(c_arg& arg);
void sf_obj_class(c_arg& arg);
void sf_obj_isa(c_arg& arg);
void sf_obj_hasmethod(c_arg& arg);
void sp_heap_free(c_arg& arg);
void sp_heap_gc(c_arg& arg);
void sf_heap_refcount(c_arg& arg);
void sp_heap_save(c_arg& arg);
void sp_heap_nosave(c_arg& arg);
void sf_vuv_pointer_valid(c_arg& arg);
void sf_vuv_pointer_ptrtype(c_arg& arg);
void sf_vuv_variable_ptrvalid(c_arg& arg);

}  // namespace tl
