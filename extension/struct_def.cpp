// tlx::c_struct_def: a named structure's entries in the order added; names checked by the engine.
#include "tlx_impl.h"

namespace tlx {

namespace {

void append(c_struct_def& def, std::string tag, c_data* value) {
    def.tag_names.push_back(std::move(tag));
    try {
        def.tag_values.push_back(value);
    } catch (...) {
        def.tag_names.pop_back();  // the two lists stay parallel
        throw;
    }
}

}  // namespace

c_struct_def::c_struct_def(const std::string& structure) : name(tl::tlx_struct_def_ctor(structure)) {}

void c_struct_def::add_field(const std::string& tag, c_data* value) {
    append(*this, tl::tlx_struct_def_add_field(tag, value), value);
}

void c_struct_def::inherits(const std::string& parent) {
    append(*this, tl::tlx_struct_def_inherits(parent), nullptr);
}

}  // namespace tlx
