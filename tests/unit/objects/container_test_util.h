// Scaffolding of the container tests: the heap scaffolding with the built-in classes defined and
// the container services installed, and makers of LIST and HASH objects.
#pragma once

#include "convert/cell_access.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_subscripts.h"
#include "objects/heap_test_util.h"
#include "session/predefined_structs.h"
#include "subscript/subscript_hooks.h"

#include <string>
#include <vector>

namespace tl::test {

struct ContainerTest : HeapTest {
    void SetUp() override {
        HeapTest::SetUp();
        define_builtin_classes(registry);
        install_container_services();
    }
    void TearDown() override {
        restore_subscript_hooks();
        builtin_classes.container_missing.undef();
        builtin_classes.list_missing.undef();
        // Cells without heap handles (texts, numbers) are released while everything is alive,
        // and objects whose last reference went are freed before the heap goes.
        for (c_data* c : held)
            if (c->is_defined() && c->type() != OBJREF && c->type() != POINTER) c->undef();
        if (heap) heap->flush_pending_releases();
        // The heap goes first and frees the objects' native parts; the cells then only hold
        // stale handles.
        HeapTest::TearDown();
        for (c_data* c : held) {
            c->forget();
            delete c;
        }
        held.clear();
    }

    std::vector<c_data*> held;
    c_data& cell() {
        held.push_back(new c_data);
        return *held.back();
    }

    static void set_text(c_data& c, const char* text) { c.set_string_cstr(text); }

    // A LIST object of LONG scalars into a new cell.
    c_data& list_of(std::vector<int32_t> values) {
        c_list* l = c_list::create_unregistered();
        for (int32_t v : values) {
            c_data x;
            x.set_long(v);
            l->append(x, 0);
        }
        c_data& out = cell();
        new_list_object(l, out);
        return out;
    }

    // A HASH object of string keys and LONG values into a new cell.
    c_data& hash_of(std::vector<std::pair<const char*, int32_t>> entries, int32_t kind = HASH_KIND_HASH) {
        c_hash* h = c_hash::create_unregistered();
        h->kind = kind;
        for (auto& [k, v] : entries) {
            c_data key, value;
            key.set_string_cstr(k);
            value.set_long(v);
            h->put_value(key, value, false);
            key.undef();
        }
        c_data& out = cell();
        new_hash_object(h, out);
        return out;
    }
};

}  // namespace tl::test
