// The output tests' fixture: a unit table of its own whose LUN -1 is a string sink, the format
// cache started, and makers of the values the tests print.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/default_formats.h"
#include "convert/format_cache.h"
#include "core/data_cell.h"
#include "core/string_list.h"
#include "core/struct_desc.h"
#include "exec/arg_frame.h"
#include "io/format_parser.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"

namespace tl::test {

// The maker methods hand out pointers to cells that the fixture owns through cells_. The vector
// stores pointers, so a cell stays where it is when the vector grows, and it remains valid until
// TearDown.
class c_print_fixture : public ::testing::Test {
public:
    void SetUp() override {
        install_format_parser();
        number_format_hook(0);
        install_struct_desc_hooks();
        names_.init();
        table_.create();
        // The previous table is remembered because the print routines look units up through the
        // global pointer, which has to lead to table_ while a test runs.
        saved_ = global_lun_table;
        global_lun_table = &table_;
        unit_open_string(out(), nullptr, UK_STRING_WRITE);
        // The open call is handed the unit but no number, so the LUN is filled in here.
        out().lun = -1;
    }
    void TearDown() override {
        // The global pointer goes back first, so that it does not refer to table_ once that is
        // destroyed.
        global_lun_table = saved_;
        table_.destroy();
        for (c_data* c : cells_) {
            // release() gives up what the cell holds and delete frees the cell itself. This runs
            // before names_ is released, because structure cells have tags whose names were pushed
            // into that list.
            c->release();
            delete c;
        }
        // Counterpart of the call with 0 in SetUp; the hooks and the parser are process-wide and
        // would otherwise carry over into later tests.
        number_format_hook(1);
        default_format_items_build();  // other tests format numbers without a session
        set_format_parser(nullptr);
        names_.release();
    }

    file_unit& out() { return *table_.entry(-1); }
    std::string text() { return unit_string_text(out()); }

    // Callers must not delete the result, since TearDown deletes each cell in cells_.
    c_data* cell() {
        cells_.push_back(new c_data);
        return cells_.back();
    }
    c_data* byte(uint8_t v) {
        c_data* c = cell();
        c->set_byte(v);
        return c;
    }
    c_data* boolean(bool v) {
        c_data* c = byte(v ? 1 : 0);
        // The subkind is or-ed in after the byte is set, which leaves the other flag bits as they
        // are.
        c->flags |= c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;
        return c;
    }
    c_data* int2(int16_t v) {
        c_data* c = cell();
        c->set_int(v);
        return c;
    }
    c_data* long4(int32_t v) {
        c_data* c = cell();
        c->set_long(v);
        return c;
    }
    c_data* float4(float v) {
        c_data* c = cell();
        c->set_float(v);
        return c;
    }
    c_data* double8(double v) {
        c_data* c = cell();
        c->set_double(v);
        return c;
    }
    c_data* doubles(std::vector<double> values) {
        c_data* c = cell();
        c->make_vector(DOUBLE, int64_t(values.size()), false);
        std::memcpy(c->value.block.data, values.data(), values.size() * sizeof(double));
        return c;
    }
    c_data* complex8(float re, float im) {
        c_data* c = cell();
        c->set_complex(re, im);
        return c;
    }
    c_data* str(const char* s) {
        c_data* c = cell();
        c->set_string_cstr(s);
        return c;
    }
    c_data* null() {
        c_data* c = cell();
        c->set_null();
        return c;
    }
    // A new cell that nothing has been stored in counts as undefined; null() differs by its
    // explicit set_null().
    c_data* undefined() { return cell(); }
    // A named variable of the caller, for output keywords.
    c_data* variable() {
        c_data* c = cell();
        c->set_storage_kind(STORAGE_LOCAL);
        return c;
    }
    // INDGEN of a type with these extents.
    c_data* indgen(int32_t type, std::vector<int64_t> extents) {
        // Each element holds its own index in storage order, so INT with extents {2, 2, 2} holds 0
        // to 7. Values are filled in for INT, LONG and FLOAT only.
        c_data* c = cell();
        c->make_array_extents(type, uint32_t(extents.size()), extents.data(), false);
        for (int64_t k = 0; k < c->dims->count; ++k) {
            // The block is untyped, so the address is worked out in bytes: element 3 of a LONG
            // array starts at byte 12.
            void* e = static_cast<uint8_t*>(c->value.block.data) + k * type_size(type);
            if (type == INT) {
                const int16_t v = int16_t(k);
                std::memcpy(e, &v, sizeof v);
            } else if (type == LONG) {
                const int32_t v = int32_t(k);
                std::memcpy(e, &v, sizeof v);
            } else if (type == FLOAT) {
                const float v = float(k);
                std::memcpy(e, &v, sizeof v);
            }
        }
        return c;
    }
    c_data* ints(std::vector<int16_t> values) {
        c_data* c = cell();
        c->make_vector(INT, int64_t(values.size()), false);
        std::memcpy(c->value.block.data, values.data(), values.size() * sizeof(int16_t));
        return c;
    }
    c_data* strs(std::vector<const char*> values, std::vector<int64_t> extents = {}) {
        // Without extents the result is a vector of all the values. Given extents must multiply to
        // at least values.size(), because the loop below writes that many elements.
        if (extents.empty()) extents.push_back(int64_t(values.size()));
        c_data* c = cell();
        c->make_array_extents(STRING, uint32_t(extents.size()), extents.data(), false);
        auto* s = static_cast<c_string<32>*>(c->value.block.data);
        for (size_t k = 0; k < values.size(); ++k) s[k].assign_cstr(values[k]);
        return c;
    }
    // An anonymous structure of the given tags; the tag values are copied in.
    c_data* structure(std::vector<std::pair<const char*, c_data*>> tags) {
        c_struct_desc* d = c_struct_desc::create_anonymous();
        for (auto& [name, value] : tags) d->add_named_tag(names_.push_cstr(name), *value);
        // The descriptor has to be finished before it is attached to a cell and before the tag
        // offsets are read from it.
        d->finish();
        c_data* c = cell();
        c->set_struct(d);
        for (uint32_t t = 0; t < d->n_tags; ++t) {
            const s_tag_view view = d->tag_view(t);
            uint8_t* target = static_cast<uint8_t*>(c->address()) + view.offset;
            // Tags were added in the order of the list, so the descriptor's tag t matches tags[t].
            c_data& value = *tags[t].second;
            // Strings are assigned one by one so that each element gets its text through its own
            // assignment; other types are copied as raw bytes.
            if (view.type == STRING) {
                auto* s = reinterpret_cast<c_string<32>*>(target);
                const auto* from = static_cast<const c_string<32>*>(value.address());
                for (int64_t k = 0; k < view.count; ++k) s[k].assign_string(from[k]);
            } else {
                std::memcpy(target, value.address(), size_t(view.size()));
            }
        }
        return c;
    }

    // A frame of positional values and the three PRINT keyword slots.
    struct s_frame {
        std::vector<c_data*> args;
        c_data* keywords[3] = {nullptr, nullptr, nullptr};
        c_arg arg;
        // The result points into this frame's vector and array. Call it after args is complete,
        // because a later insertion may move the storage, and keep the frame alive until the
        // routine returns.
        c_arg& get() {
            arg.init();
            arg.n_args = int32_t(args.size());
            arg.args = args.data();
            arg.n_keywords = 3;
            arg.keywords = keywords;
            return arg;
        }
    };

    c_lun_table table_;
    c_lun_table* saved_ = nullptr;
    c_string_list names_{};
    std::vector<c_data*> cells_;
};

}  // namespace tl::test
