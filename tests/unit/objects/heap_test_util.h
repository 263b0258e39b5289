// Scaffolding of the heap and class tests: a structure registry, the name table, an installed heap,
// and stand-ins for the executor's CLEANUP lookup and calls that record what happens.
#pragma once

#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/heap_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tl::test {

inline c_symbol_table* object_test_symbols() {
    static c_symbol_table* table = [] {
        auto* t = new c_symbol_table;
        t->init(1024);
        return t;
    }();
    return table;
}

// The error code a call raises, 0 when it returns.
template <typename F>
int32_t raised_code(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

struct heap_fakes {
    std::map<const c_struct_desc*, int32_t> cleanup;  // class -> CLEANUP procedure
    std::vector<std::string> calls;                   // "<procedure>:<slot>" per CLEANUP call
    std::vector<int32_t> counts_during_call;          // the object's count while its CLEANUP runs
    std::vector<size_t> roots_during_call;
    std::function<void(int32_t, c_data&)> on_call;    // extra work of a CLEANUP
};
inline heap_fakes*& fakes() {
    static heap_fakes* f = nullptr;
    return f;
}

struct HeapTest : ::testing::Test {
    c_symbol_table* saved_symbols = nullptr;
    c_struct_registry registry{};
    std::unique_ptr<c_heap> heap;
    heap_fakes fake;

    void SetUp() override {
        saved_symbols = global_symbols;
        install_global_symbols(object_test_symbols());
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        restore_heap_services();
        fakes() = &fake;
        heap_services.find_cleanup = [](c_struct_desc* d) {
            auto it = fakes()->cleanup.find(d);
            return it == fakes()->cleanup.end() ? 0 : it->second;
        };
        heap_services.call_procedure_1 = [](int32_t procedure, c_data& self) {
            heap_fakes& f = *fakes();
            f.calls.push_back(std::to_string(procedure) + ":" + std::to_string(self.value.handle.slot));
            f.counts_during_call.push_back(global_heap->slot(self.value.handle.slot).count);
            f.roots_during_call.push_back(global_heap->roots.size);
            if (f.on_call) f.on_call(procedure, self);
        };
        heap = std::make_unique<c_heap>();
        install_heap(heap.get());
    }
    void TearDown() override {
        heap.reset();
        install_heap(nullptr);
        restore_heap_services();
        fakes() = nullptr;
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        install_global_symbols(saved_symbols);
    }

    const char* name(const char* s) { return global_symbols->intern_cstr(s, true); }

    // A named structure with the given tags, each typed after a template value; parents first.
    c_struct_desc* define(const char* n, const std::vector<std::pair<const char*, int32_t>>& tags,
                          const std::vector<int64_t>& parents = {}) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(n), index, slot);
        for (int64_t p : parents) {
            const c_struct_desc* parent = registry.at(p);
            int64_t offset = -1;
            for (uint32_t t = 0; t < parent->n_tags; ++t) {
                const int64_t at = d->add_named_tag(parent->tag_name(t), parent->tag_template(t));
                if (offset < 0) offset = at;
            }
            d->add_inherited(int32_t(p), offset < 0 ? 0 : offset);
        }
        for (auto& [tag, type] : tags) {
            c_data v;
            if (type == POINTER) v.set_pointer(0, 0);
            else if (type == OBJREF) v.set_objref(0, 0);
            else v.set_long(0);
            d->add_named_tag(name(tag), v);
            v.release();
        }
        d->publish(slot);
        return d;
    }

    // A new object of the class; the returned handle holds no reference yet.
    s_heap_handle new_object_of(c_struct_desc* cls) {
        s_heap_handle h{};
        heap->new_object(h, 1);
        heap->cell(h.slot).set_struct(cls);
        return h;
    }
    s_heap_handle new_pointer() {
        s_heap_handle h{};
        heap->new_pointers(1, &h);
        return h;
    }
    int32_t count(s_heap_handle h) { return heap->slot(h.slot).count; }
    bool valid(s_heap_handle h) { return heap->is_valid(h.slot, h.id); }
    // Stores a handle into the first tag of a structure heap cell (adds a reference).
    void store_handle(s_heap_handle into, uint32_t tag, s_heap_handle h) {
        c_data& c = heap->cell(into.slot);
        auto* at = static_cast<uint8_t*>(c.address()) + c.desc()->tag_view(tag).offset;
        s_heap_handle none{0, 0};
        std::memcpy(at, &none, sizeof none);
        s_heap_handle target{};
        std::memcpy(&target, at, sizeof target);
        heap->assign_object(h, target);
        std::memcpy(at, &target, sizeof target);
    }
};

}  // namespace tl::test
