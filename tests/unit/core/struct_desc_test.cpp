/*
 * Checks structure descriptors from tag placement to the copying of instances. Tags are added with
 * a sample value that gives type and shape, finish sorts their names, and the descriptor then
 * answers lookups, compares layouts and copies or clears instances. Descriptors are counted by
 * reference: cells, templates of nested tags, the registry and the fixture each hold one, and the
 * last to let go frees the descriptor. A descriptor that nobody holds must be freed by hand. The
 * fixture installs the registry and hooks that cells call and replaces the heap hooks with
 * counters.
 */
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tl {
namespace {

int64_t current_bytes() { return mem_stats_read().current_bytes; }

// Reference counts per heap slot, kept by the fake heap below.
std::map<uint32_t, int> heap_refs;
void fake_add(s_heap_handle h) {
    // A handle with id 0 refers to nothing, so the zeroed handles of samples and fresh instances
    // change no count. Only the slot is the key; the rest of the id is not compared.
    if (h.id) ++heap_refs[h.slot];
}
void fake_release(s_heap_handle h) {
    if (h.id) --heap_refs[h.slot];
}

// How a test names a tag's type and shape.
enum e_kind { K_BYTE, K_INT, K_LONG, K_DOUBLE, K_COMPLEX, K_STRING, K_POINTER, K_OBJREF, K_INTARR3, K_BYTARR300,
              K_BYTARR44, K_LONG_2x3, K_LONG_3x2, K_LONG_6, K_BOOLEAN, K_VIEW_4G, K_VIEW_4G1 };

struct StructDesc : ::testing::Test {
    c_symbol_table symbols{};
    c_struct_registry registry{};
    std::vector<c_struct_desc*> owned;

    void SetUp() override {
        heap_refs.clear();
        symbols.init(256);
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        // Set after install_struct_desc_hooks, so that nothing that call writes can replace the
        // counting versions.
        cell_hooks.heap_add_ref_pointer = fake_add;
        cell_hooks.heap_add_ref_object = fake_add;
        cell_hooks.heap_release_pointer = fake_release;
        cell_hooks.heap_release_object = fake_release;
    }
    void TearDown() override {
        // The descriptors go first, while the registry, the symbol table and the counting hooks
        // are still in place; releasing them may need all three.
        for (c_struct_desc* d : owned) d->drop_ref();  // each goes with its last user
        registry.destroy();
        install_struct_registry(nullptr);
        symbols.destroy();
        restore_cell_hooks();
    }

    // Equal names give the same interned pointer. The calls that take tag names get them from
    // here, while tag_index_text is given plain text.
    const char* name(const char* s) { return symbols.intern_cstr(s); }
    // The test's own reference, dropped at the end.
    void hold(c_struct_desc* d) {
        d->add_ref();
        owned.push_back(d);
    }

    // Gives v a type and shape; the element values do not matter to the layout. Whatever v
    // allocates is the caller's to release.
    static void make_value(c_data& v, e_kind k) {
        switch (k) {
        case K_BYTE: v.set_byte(0); break;
        case K_INT: v.set_int(0); break;
        case K_LONG: v.set_long(0); break;
        case K_DOUBLE: v.set_double(0); break;
        case K_COMPLEX: v.set_complex(0, 0); break;
        case K_STRING: v.set_string_cstr(""); break;
        case K_POINTER: v.set_scalar_zero(POINTER); break;
        case K_OBJREF: v.set_scalar_zero(OBJREF); break;
        case K_INTARR3: v.make_vector(INT, 3, false); break;
        case K_BYTARR300: v.make_vector(BYTE, 300, false); break;
        case K_BYTARR44: v.make_vector(BYTE, 44, false); break;
        case K_LONG_2x3: v.make_matrix(LONG, 2, 3, false); break;
        case K_LONG_3x2: v.make_matrix(LONG, 3, 2, false); break;
        case K_LONG_6: v.make_vector(LONG, 6, false); break;
        case K_BOOLEAN: v.make_scalar(BYTE, 3, nullptr); break;
        // Views carry a shape without elements, so huge extents cost nothing.
        case K_VIEW_4G: v.set_vector_view(BYTE, 0, nullptr, int64_t(1) << 32); break;
        case K_VIEW_4G1: v.set_vector_view(BYTE, 0, nullptr, (int64_t(1) << 32) + 1); break;
        }
    }

    // A finished, unregistered descriptor; the fixture frees it unless `keep` is false.
    c_struct_desc* make(std::vector<std::pair<const char*, e_kind>> tags, bool keep = true) {
        c_struct_desc* d = c_struct_desc::create();
        d->reserve_tags(uint32_t(tags.size()));
        for (auto& [n, k] : tags) {
            c_data v;
            make_value(v, k);
            d->add_named_tag(name(n), v);
            // The descriptor has taken what it needs into its template, so the sample can go.
            v.release();
        }
        // Must follow the last tag: it builds the sorted index that lookups by name use, and it is
        // where duplicate names are found.
        d->finish();
        if (keep) hold(d);
        return d;
    }

    // A descriptor with one nested structure tag S of descriptor inner.
    c_struct_desc* make_nested(c_struct_desc* inner, const char* before = nullptr) {
        c_struct_desc* d = c_struct_desc::create();
        d->reserve_tags(before ? 2 : 1);
        if (before) {
            c_data b;
            b.set_byte(0);
            d->add_named_tag(name(before), b);
        }
        c_data s;
        s.set_struct(inner);
        d->add_named_tag(name("S"), s);
        // Drops only the cell's reference to inner. The template has its own, which keeps inner
        // alive as long as d.
        s.release();
        d->finish();
        hold(d);
        return d;
    }
};

TEST_F(StructDesc, NewDescriptorState) {
    c_struct_desc* d = c_struct_desc::create();
    EXPECT_EQ(d->id, -1);
    EXPECT_EQ(d->flags, 0xcu);
    EXPECT_EQ(d->alignment, 1);
    EXPECT_EQ(d->length(), 0);
    EXPECT_EQ(d->init_index, -1);
    EXPECT_EQ(d->cleanup_index, -1);
    EXPECT_EQ(d->native_data_offset, -1);
    EXPECT_EQ(d->ref_count, 0);
    EXPECT_EQ(d->tag_index(name("A")), -1);
    // Nobody has taken a reference, so the descriptor is freed directly instead of through
    // drop_ref.
    d->free();
}

TEST_F(StructDesc, TagPlacement) {
    // Each offset is rounded up to the tag's alignment and the length to the largest alignment,
    // while data_length adds up the bare sizes. For byte, double, byte the offsets are 0, 8 and
    // 16; the end at 17 rounds up to 24, and the data is 1 + 8 + 1 = 10. A complex value has 8
    // bytes but aligns to 4. Plain data keeps the flags at 0xc, a string makes them 0x10, and a
    // pointer or object reference 0x12.
    const struct {
        std::vector<std::pair<const char*, e_kind>> tags;
        std::vector<int64_t> offsets;
        int64_t length, alignment, data_length;
        uint32_t flags;
    } cases[] = {
        {{{"A", K_BYTE}, {"B", K_LONG}}, {0, 4}, 8, 4, 5, 0xc},
        {{{"A", K_BYTE}, {"S", K_STRING}}, {0, 8}, 40, 8, 33, 0x10},
        {{{"A", K_BYTE}, {"P", K_POINTER}}, {0, 4}, 12, 4, 9, 0x12},
        {{{"A", K_BYTE}, {"O", K_OBJREF}}, {0, 4}, 12, 4, 9, 0x12},
        {{{"A", K_BYTE}, {"D", K_DOUBLE}, {"B", K_BYTE}}, {0, 8, 16}, 24, 8, 10, 0xc},
        {{{"A", K_INTARR3}, {"B", K_BYTE}}, {0, 6}, 8, 2, 7, 0xc},
        {{{"C", K_COMPLEX}, {"B", K_BYTE}}, {0, 8}, 12, 4, 9, 0xc},
        {{{"B", K_BYTE}, {"L", K_LONG_2x3}}, {0, 4}, 28, 4, 25, 0xc},
    };
    for (const auto& c : cases) {
        c_struct_desc* d = make(c.tags);
        ASSERT_EQ(d->n_tags, c.offsets.size());
        for (uint32_t i = 0; i < d->n_tags; ++i) EXPECT_EQ(d->tag_view(i).offset, c.offsets[i]) << c.length;
        EXPECT_EQ(d->length(), c.length);
        EXPECT_EQ(d->alignment, c.alignment);
        EXPECT_EQ(d->data_length, c.data_length);
        EXPECT_EQ(d->flags, c.flags) << c.length;
    }
}

TEST_F(StructDesc, TemplatesDescribeTheTags) {
    c_struct_desc* d = make({{"A", K_BYTE}, {"L", K_LONG_2x3}});
    const c_data& a = d->tag_template(0);
    // The mask leaves the top three bits out of the comparison.
    EXPECT_EQ(a.flags & 0x1fffffffu, 0x1c008200u);  // fixed bits, TEMPLATE, SCALAR, BYTE
    const c_data& l = d->tag_template(1);
    EXPECT_TRUE(l.is_array());
    EXPECT_TRUE(l.flags & c_data::TEMPLATE);
    // make has already released the sample matrix, so this shape belongs to the template.
    ASSERT_NE(l.dims, nullptr);
    EXPECT_EQ(l.dims->n_dims, 2u);
    EXPECT_EQ(l.dims->count, 6);
    EXPECT_EQ(l.value.i8, 4);  // the offset in the payload word
}

TEST_F(StructDesc, NestedStructuresPassOnWhatTheyOwn) {
    c_struct_desc* plain = make({{"A", K_LONG}});
    c_struct_desc* with_ptr = make({{"P", K_POINTER}});
    c_struct_desc* with_text = make({{"T", K_STRING}});
    // The nested structure brings its own alignment: after one byte, the inner string moves S to
    // 8, the others to 4. What the inner one owns shows in the outer flags, with the same 0x12 and
    // 0x10 as for a direct pointer or string tag; a plain inner structure adds 0x10 to 0xc.
    const struct { c_struct_desc* inner; int64_t offset, length; uint32_t flags; } cases[] = {
        {plain, 4, 8, 0x1c},
        {with_ptr, 4, 12, 0x12},
        {with_text, 8, 40, 0x10},
    };
    for (const auto& c : cases) {
        c_struct_desc* d = make_nested(c.inner, "B");
        EXPECT_EQ(d->tag_view(1).offset, c.offset);
        EXPECT_EQ(d->length(), c.length);
        EXPECT_EQ(d->flags, c.flags);
        EXPECT_EQ(c.inner->ref_count, 2);  // the test's and the template's
    }
}

TEST_F(StructDesc, SortedIndexAndLookup) {
    c_struct_desc* d = make({{"B", K_BYTE}, {"A", K_BYTE}, {"C", K_BYTE}});
    // sorted lists tag numbers in name order: A comes first and is tag 1. The tags themselves keep
    // the order in which they were added.
    EXPECT_EQ(d->sorted[0], 1u);
    EXPECT_EQ(d->sorted[1], 0u);
    EXPECT_EQ(d->sorted[2], 2u);
    const struct { const char* key; int32_t tag; } cases[] = {
        {"A", 1}, {"B", 0}, {"C", 2}, {"D", -1}, {"", -1}, {"AA", -1}, {"0", -1},
    };
    // The misses lie before, between and after the names, so the search is tried at both ends.
    // Both lookups must give -1 for them.
    for (const auto& c : cases) {
        EXPECT_EQ(d->tag_index(name(c.key)), c.tag) << c.key;
        EXPECT_EQ(d->tag_index_text(c.key), c.tag) << c.key;
    }

    // Longer names, more than eight bytes, prefixes and many tags.
    const char* names[] = {"ZETA", "ALPHA_LONGER_THAN_EIGHT", "ALPHA", "ALPHA_LONGER", "M", "B2", "B10", "ALPH"};
    std::vector<std::pair<const char*, e_kind>> tags;
    for (const char* n : names) tags.push_back({n, K_INT});
    c_struct_desc* many = make(tags);
    // Neighbours must rise strictly by byte order, so B10 comes before B2. ALPHA_LONGER and
    // ALPHA_LONGER_THAN_EIGHT share their first eight bytes, so a comparison of only those could
    // not order them.
    for (uint32_t k = 1; k < many->n_tags; ++k)
        EXPECT_LT(std::strcmp(many->tag_name(many->sorted[k - 1]), many->tag_name(many->sorted[k])), 0);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(many->tag_index(name(names[i])), int32_t(i)) << names[i];
        EXPECT_EQ(many->tag_index_text(names[i]), int32_t(i)) << names[i];
    }
    // A prefix of two names, and itself longer than ALPHA, must not match any of them.
    EXPECT_EQ(many->tag_index_text("ALPHA_"), -1);
}

TEST_F(StructDesc, DuplicateTagNames) {
    const std::vector<std::vector<const char*>> cases = {
        {"A", "A"}, {"B", "A", "A"}, {"A", "B", "C", "D", "E", "C"}, {"X", "Y", "X", "Z"},
    };
    for (const auto& names : cases) {
        c_struct_desc* d = c_struct_desc::create();
        d->reserve_tags(uint32_t(names.size()));
        for (const char* n : names) {
            c_data v;
            v.set_long(0);
            d->add_named_tag(name(n), v);
        }
        // Adding a repeated name raises nothing; finish finds it, even when the two stand far
        // apart as with C in the third case.
        try {
            d->finish();
            ADD_FAILURE() << "no error for " << names.size() << " tags";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_DUPTAG);
            const std::string text = error_message_text(e, "");
            EXPECT_EQ(text.substr(0, 20), "duplicate tag name: ");
            // The fixed part has 20 characters and each name has one. Which name is reported is
            // not checked.
            EXPECT_EQ(text.size(), 21u);
        }
        // A failed finish leaves the descriptor with its caller, who still has to free it.
        d->free();
    }
}

TEST_F(StructDesc, FinishExtendingInsertsTheLastTag) {
    c_struct_desc* prev = make({{"B", K_BYTE}, {"D", K_BYTE}});
    const struct { const char* added; std::vector<uint32_t> order; bool duplicate; } cases[] = {
        {"A", {2, 0, 1}, false}, {"C", {0, 2, 1}, false}, {"E", {0, 1, 2}, false},
        {"B", {}, true}, {"D", {}, true},
    };
    for (const auto& c : cases) {
        // The new descriptor repeats the tags of prev in the same order and adds one more. The
        // finished index of prev can then be used, with only the last tag to place: C is tag 2 and
        // lands between B and D, which gives 0, 2, 1.
        c_struct_desc* d = c_struct_desc::create();
        d->reserve_tags(3);
        for (const char* n : {"B", "D", c.added}) {
            c_data v;
            v.set_byte(0);
            d->add_named_tag(name(n), v);
        }
        // B equals the first name of prev and D the last, so both ends of the search for the place
        // are tried.
        if (c.duplicate) {
            try {
                d->finish_extending(prev);
                ADD_FAILURE() << c.added;
            } catch (const c_error& e) {
                EXPECT_EQ(e.code, E_DUPTAG);
                EXPECT_STREQ(e.text, c.added);
            }
        } else {
            d->finish_extending(prev);
            for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(d->sorted[k], c.order[k]) << c.added;
            EXPECT_EQ(d->tag_index(name(c.added)), 2);
        }
        d->free();
    }
}

TEST_F(StructDesc, SetTagsFromRecords) {
    c_data a, b, s;
    a.set_byte(1);
    b.set_double(2);
    s.set_string_cstr("x");
    c_data* values[] = {&b, &a, &s};
    // The records stand in tag order, and the first number is the position by name: ALPHA 0, BETA
    // 1, SIGMA 2. BETA is tag 0 all the same.
    s_tag_record records[3] = {};
    records[0] = {1, 0, name("BETA"), {}};
    records[1] = {0, 0, name("ALPHA"), {}};
    records[2] = {2, 0, name("SIGMA"), {}};
    s_tag_placement out[3];
    c_struct_desc* d = c_struct_desc::create();
    hold(d);
    d->set_tags(3, records, values, out);
    // BETA takes bytes 0 to 7 and ALPHA byte 8. SIGMA needs alignment 8, so it moves from 9 to 16,
    // and its 32 bytes bring the length to 48.
    const s_tag_placement expected[] = {{0, 8}, {8, 1}, {16, 32}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k].offset, expected[k].offset);
        EXPECT_EQ(out[k].size, expected[k].size);
    }
    EXPECT_EQ(d->length(), 48);
    EXPECT_EQ(d->alignment, 8);
    EXPECT_EQ(d->tag_index(name("ALPHA")), 1);
    EXPECT_EQ(d->tag_index(name("SIGMA")), 2);

    // A record order that is not a permutation is refused.
    records[1].sorted_position = 1;
    c_struct_desc* bad = c_struct_desc::create();
    EXPECT_THROW(bad->set_tags(3, records, values, out), c_error);
    bad->free();
    a.release();
    b.release();
    s.release();
}

TEST_F(StructDesc, LayoutIds) {
    // Two layouts agree when the types and shapes agree in order; names do not count. 300 and 44
    // are equal in their low byte, so an extent cut to one byte would pass as the same. The 2x3,
    // 3x2 and six-element cases fill the same 24 bytes but differ in shape, and the views need
    // extents of more than 32 bits.
    const struct {
        std::vector<std::pair<const char*, e_kind>> first, second;
        bool same;
    } cases[] = {
        {{{"X", K_INT}, {"Y", K_INT}}, {{"P", K_INT}, {"Q", K_INT}}, true},
        {{{"X", K_INT}, {"Y", K_INT}}, {{"X", K_INT}, {"Y", K_LONG}}, false},
        {{{"X", K_INT}, {"Y", K_LONG}}, {{"Y", K_LONG}, {"X", K_INT}}, false},
        {{{"A", K_INTARR3}}, {{"B", K_INTARR3}}, true},
        {{{"A", K_INTARR3}}, {{"A", K_INT}}, false},
        {{{"A", K_BYTARR300}}, {{"A", K_BYTARR44}}, false},
        {{{"A", K_LONG_2x3}}, {{"A", K_LONG_3x2}}, false},
        {{{"A", K_LONG_2x3}}, {{"A", K_LONG_6}}, false},
        {{{"S", K_STRING}}, {{"T", K_STRING}}, true},
        {{{"P", K_POINTER}}, {{"O", K_OBJREF}}, false},
        {{{"B", K_BOOLEAN}}, {{"B", K_BYTE}}, false},
        {{{"B", K_BOOLEAN}}, {{"C", K_BOOLEAN}}, true},
        {{{"V", K_VIEW_4G}}, {{"V", K_VIEW_4G1}}, false},
        {{{"V", K_VIEW_4G}}, {{"W", K_VIEW_4G}}, true},
        {{}, {}, true},
    };
    for (const auto& c : cases) {
        c_struct_desc* a = make(c.first);
        c_struct_desc* b = make(c.second);
        EXPECT_EQ(a->same_layout(*b), c.same);
        // 0 stands for a descriptor without a layout number, as after clear; once compared, both
        // must have one.
        EXPECT_NE(a->layout_id, 0u);
        EXPECT_NE(b->layout_id, 0u);
        if (c.same) EXPECT_NO_THROW(a->require_same(*b));
        else {
            try {
                a->require_same(*b);
                ADD_FAILURE();
            } catch (const c_error& e) {
                EXPECT_EQ(e.code, E_DIFFST);
            }
        }
    }
}

TEST_F(StructDesc, EqualLayoutTextsAreKeptOnce) {
    make({{"A", K_LONG_2x3}, {"B", K_STRING}})->register_layout();
    // The registry is new for each test, so this is the size of the first layout alone and can
    // also be checked as an absolute number below.
    const uint64_t used = registry.layout_texts.head->used;
    const uint32_t numbered = registry.texts.count;
    c_struct_desc* again = make({{"X", K_LONG_2x3}, {"Y", K_STRING}});
    again->register_layout();
    EXPECT_EQ(registry.layout_texts.head->used, used);
    EXPECT_EQ(registry.texts.count, numbered);
    // {LONG 2x3}: type, shape 0x3c, dimension count, two one-byte extents; {STRING}: two bytes.
    EXPECT_EQ(used, 8u + 8u);
}

TEST_F(StructDesc, ClearKeepsTheName) {
    c_struct_desc* d = make({{"A", K_STRING}, {"B", K_INTARR3}});
    d->set_name("NAMED", 5);
    d->register_layout();
    const int64_t bytes = current_bytes();
    d->clear();
    // The fall in counted bytes shows that the tags and their templates are really freed, not just
    // hidden by a count of 0.
    EXPECT_LT(current_bytes(), bytes);
    EXPECT_STREQ(d->name.text(), "NAMED");
    EXPECT_EQ(d->n_tags, 0u);
    EXPECT_EQ(d->layout_id, 0u);
    EXPECT_EQ(d->flags, 0xcu);
    EXPECT_EQ(d->length(), 0);
    EXPECT_EQ(d->ref_count, 0);
    d->add_ref();  // the fixture's reference, which clear dropped
}

TEST_F(StructDesc, NestedLayoutsCount) {
    c_struct_desc* byte_inner = make({{"A", K_BYTE}});
    c_struct_desc* double_inner = make({{"A", K_DOUBLE}});
    c_struct_desc* byte_inner2 = make({{"Z", K_BYTE}});
    c_struct_desc* with_byte = make_nested(byte_inner);
    c_struct_desc* with_double = make_nested(double_inner);
    c_struct_desc* with_byte2 = make_nested(byte_inner2);
    EXPECT_FALSE(with_byte->same_layout(*with_double));
    // The two inner descriptors are different objects with different tag names, so nested
    // structures must be compared by their layout and not by pointer.
    EXPECT_TRUE(with_byte->same_layout(*with_byte2));
}

TEST_F(StructDesc, AnonymousNamesComeFromACounter) {
    c_struct_desc* a = c_struct_desc::create_anonymous();
    c_struct_desc* b = c_struct_desc::create_anonymous();
    hold(a);
    hold(b);
    EXPECT_EQ(uint64_t(a->id), uint64_t(INT64_MAX));
    // The ids count upward from INT64_MAX as unsigned numbers. The second one is already past the
    // signed range, hence the casts.
    EXPECT_EQ(uint64_t(b->id), uint64_t(INT64_MAX) + 1);
    EXPECT_TRUE(a->is_anonymous());
    // Until name_text is first called, the name is only a placeholder. Numbers are given in the
    // order of asking: b asks first and gets 0, and a gets 1 although it was created earlier.
    EXPECT_STREQ(a->name.text(), "##############");
    EXPECT_STREQ(b->name_text().text(), "#0000000000000");
    EXPECT_STREQ(a->name_text().text(), "#0000000000001");
    EXPECT_STREQ(b->name_text().text(), "#0000000000000");  // named once
    EXPECT_EQ(a->name_text().length(), 14u);
}

TEST_F(StructDesc, AnonymousDescriptorsDieWithTheirLastUser) {
    const int64_t before = current_bytes();
    {
        c_struct_desc* d = c_struct_desc::create_anonymous();
        d->reserve_tags(2);
        c_data v;
        v.set_string_cstr("");
        d->add_named_tag(name("T"), v);
        v.set_long(0);
        d->add_named_tag(name("L"), v);
        d->finish();
        c_data s, t;
        s.set_struct(d);
        t.set_struct_array(d, 4);
        // Each cell counts once, so the array of four adds one reference and not four. The fixture
        // does not hold this descriptor.
        EXPECT_EQ(d->ref_count, 2);
        s.release();
        EXPECT_EQ(d->ref_count, 1);
        t.release();  // the descriptor goes with it
    }
    EXPECT_EQ(current_bytes(), before);

    // An inner anonymous descriptor is held by the outer one's template.
    {
        c_struct_desc* inner = c_struct_desc::create_anonymous();
        c_data v;
        v.set_long(1);
        inner->add_named_tag(name("A"), v);
        inner->finish();
        c_struct_desc* outer = c_struct_desc::create_anonymous();
        v.set_struct(inner);
        outer->add_named_tag(name("S"), v);
        outer->finish();
        c_data cell;
        cell.set_struct(outer);
        // Until here v holds inner as well; afterwards the count of 1 is the reference of the
        // outer template.
        v.release();
        EXPECT_EQ(inner->ref_count, 1);
        // Frees outer with its last user, and its template then lets inner go, so one release
        // takes down the whole chain.
        cell.release();
    }
    EXPECT_EQ(current_bytes(), before);
}

TEST_F(StructDesc, NamedDescriptorsSurvive) {
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    // For a new name this returns a fresh descriptor and sets slot, which tells the caller to
    // define it and publish it there. For a known name, as below, it returns the existing one and
    // leaves slot null.
    c_struct_desc* d = registry.struct_slot(name("POINT"), index, slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(d->id, index);
    c_data v;
    v.set_float(0);
    d->add_named_tag(name("X"), v);
    d->add_named_tag(name("Y"), v);
    v.release();
    d->publish(slot);
    EXPECT_EQ(registry.at(index), d);
    // This reference is the registry's. It keeps the descriptor alive when the last cell is
    // released, which is the difference from an anonymous one.
    EXPECT_EQ(d->ref_count, 1);
    {
        c_data s;
        s.set_struct(d);
        s.release();
    }
    EXPECT_EQ(d->ref_count, 1);
    c_struct_desc** again_slot = nullptr;
    int64_t again = -1;
    EXPECT_EQ(registry.struct_slot(name("POINT"), again, again_slot), d);
    EXPECT_EQ(again, index);
    EXPECT_EQ(again_slot, nullptr);
    EXPECT_TRUE(registry.struct_is_a(index, name("POINT")));
    EXPECT_FALSE(registry.struct_is_a(index, name("LINE")));
}

TEST_F(StructDesc, Inheritance) {
    // Publishes a named structure with one tag of its own. Parents are given by registry index and
    // offset, so they have to be defined before their children.
    auto define = [&](const char* n, std::vector<std::pair<int32_t, int64_t>> parents, e_kind own) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(n), index, slot);
        c_data v;
        make_value(v, own);
        d->add_named_tag(name((std::string(n) + "_TAG").c_str()), v);
        v.release();
        for (auto [p, offset] : parents) d->add_inherited(p, offset);
        d->publish(slot);
        return index;
    };
    const int64_t root = define("VUV_OBJECT", {}, K_BYTE);
    // Tells the registry which structure is the root class before any child is added. MID reaches
    // it through BASE and so becomes an object with an overload cache; PLAIN does not.
    registry.object_class_index = root;
    const int64_t base = define("BASE", {{int32_t(root), 0}}, K_POINTER);
    const int64_t mid = define("MID", {{int32_t(base), 8}}, K_LONG);
    const int64_t plain = define("PLAIN", {}, K_LONG);

    const c_struct_desc* m = registry.at(mid);
    // Only BASE was named as a parent of MID. The root comes along with direct set to 0, and its
    // offset is the sum along the way: 8 for BASE in MID plus 0 for the root in BASE.
    ASSERT_EQ(m->superclasses.size, 2u);
    EXPECT_EQ(m->superclasses[0].index, base);
    EXPECT_EQ(m->superclasses[0].direct, 1);
    EXPECT_EQ(m->superclasses[0].offset, 8);
    EXPECT_EQ(m->superclasses[1].index, root);
    EXPECT_EQ(m->superclasses[1].direct, 0);
    EXPECT_EQ(m->superclasses[1].offset, 8);
    EXPECT_TRUE(m->flags & STRUCT_INHERITS);
    EXPECT_TRUE(m->flags & STRUCT_OBJECT);
    EXPECT_TRUE(m->flags & STRUCT_HANDLES);  // from BASE
    ASSERT_NE(m->overload_cache, nullptr);
    for (uint32_t i = 0; i < overload_cache_size; ++i) EXPECT_EQ(m->overload_cache[i], 0xffffffffu);
    EXPECT_EQ(registry.at(plain)->overload_cache, nullptr);

    const struct { int64_t i, j; bool yes; int64_t offset; } cases[] = {
        {mid, base, true, 8}, {mid, root, true, 8}, {mid, mid, true, 0}, {base, mid, false, -1},
        {plain, root, false, -1}, {base, root, true, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so each call must write the result: 0 for a
        // structure and itself, -1 when it does not inherit.
        int64_t offset = 99;
        EXPECT_EQ(registry.inherits_struct(c.i, c.j, offset), c.yes) << c.i << " " << c.j;
        EXPECT_EQ(offset, c.offset);
    }
    EXPECT_TRUE(registry.struct_is_a(mid, name("VUV_OBJECT")));
    EXPECT_FALSE(registry.struct_is_a(plain, name("VUV_OBJECT")));
    // No structure has index 1000, and an unknown parent is refused with an error.
    EXPECT_THROW(registry.at(plain)->add_inherited(1000, 0), c_error);
}

TEST_F(StructDesc, InstancesCopyClearAndRelease) {
    c_struct_desc* inner = make({{"T", K_STRING}, {"P", K_POINTER}});
    c_struct_desc* d = c_struct_desc::create();
    hold(d);
    {
        c_data v;
        v.set_long(0);
        d->add_named_tag(name("L"), v);
        v.make_vector(STRING, 2, false);
        d->add_named_tag(name("TEXTS"), v);
        v.set_struct(inner);
        d->add_named_tag(name("S"), v);
        v.release();
        d->finish();
    }
    // Read after the descriptors are complete, so the balance at the end covers only the two
    // instances.
    const int64_t before = current_bytes();
    c_data a, b;
    a.set_struct(d);
    b.set_struct(d);
    auto* ia = static_cast<uint8_t*>(a.address());
    // The long lies at 0, the two strings at 8 and the nested structure at 72. Inside that, P
    // follows the 32 bytes of T, so the handle lies at 104.
    const s_tag_view texts = d->tag_view(1), s = d->tag_view(2);
    const s_tag_view t = inner->tag_view(0), p = inner->tag_view(1);
    int32_t seven = 7;
    std::memcpy(ia, &seven, 4);
    reinterpret_cast<c_string<32>*>(ia + texts.offset)->assign_cstr("first text");
    reinterpret_cast<c_string<32>*>(ia + texts.offset + 32)->assign_cstr("second");
    reinterpret_cast<c_string<32>*>(ia + s.offset + t.offset)->assign_cstr("nested text");
    const s_heap_handle h{3, 9};
    std::memcpy(ia + s.offset + p.offset, &h, 8);
    // The handle was written as raw bytes, past the hooks, so its one reference has to be entered
    // by hand.
    heap_refs[3] = 1;

    // The source comes first, then the target. Plain bytes are copied, each string gets its own
    // text at another address, and the handle gains a reference, also inside the nested structure.
    d->copy_instance(a.address(), b.address());
    auto* ib = static_cast<uint8_t*>(b.address());
    EXPECT_EQ(std::memcmp(ib, ia, 4), 0);
    EXPECT_STREQ(reinterpret_cast<c_string<32>*>(ib + texts.offset)->text(), "first text");
    EXPECT_STREQ(reinterpret_cast<c_string<32>*>(ib + texts.offset + 32)->text(), "second");
    EXPECT_STREQ(reinterpret_cast<c_string<32>*>(ib + s.offset + t.offset)->text(), "nested text");
    EXPECT_NE(reinterpret_cast<c_string<32>*>(ib + texts.offset)->text(),
              reinterpret_cast<c_string<32>*>(ia + texts.offset)->text());
    EXPECT_EQ(heap_refs[3], 2);

    d->clear_instance(b.address());
    EXPECT_EQ(heap_refs[3], 1);
    // Clearing gives up the contents and leaves every byte of the instance zero, padding included,
    // so b can still be released normally.
    for (int64_t k = 0; k < d->length(); ++k) ASSERT_EQ(ib[k], 0) << k;

    // Takes the handle from 1 to 0. The cleared b holds no handle any more, so its release must
    // not count down again.
    a.release();  // releases every tag's contents
    b.release();
    EXPECT_EQ(heap_refs[3], 0);
    EXPECT_EQ(current_bytes(), before);
}

TEST_F(StructDesc, ZeroLengthStructures) {
    c_struct_desc* d = make({});
    EXPECT_EQ(d->length(), 0);
    EXPECT_EQ(d->tag_index(name("A")), -1);
    c_data s;
    // Five elements of no bytes are still five elements: the count cannot be worked out from the
    // size.
    s.set_struct_array(d, 5);
    EXPECT_EQ(s.n_elements(), 5);
    // With length 0 there is nothing to copy, so source and target may be the same address.
    d->copy_instance(s.address(), s.address());
    d->clear_instance(s.address());
    s.release();
    d->register_layout();
    EXPECT_NE(d->layout_id, 0u);
}

TEST_F(StructDesc, TagsPastSixtyFourBitsAreRefused) {
    c_struct_desc* d = c_struct_desc::create();
    hold(d);
    c_data v;
    v.set_vector_view(BYTE, 0, nullptr, int64_t(1) << 62);
    d->add_named_tag(name("A"), v);
    // 2^62 elements of 4 bytes make 2^64, which wraps to 0 in 64 bits. Without a check this tag
    // would seem to take no room at all.
    v.set_vector_view(LONG, 0, nullptr, int64_t(1) << 62);
    EXPECT_EQ(d->placed_tags, 1u);
    try {
        d->add_named_tag(name("B"), v);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_TOOMANY);
    }
    // The refused tag leaves no trace: length and tag count are those of A alone.
    EXPECT_EQ(d->length(), int64_t(1) << 62);
    EXPECT_EQ(d->n_tags, 1u);
    v.release();
}

TEST_F(StructDesc, MoreTagsThanReservedStillFit) {
    c_struct_desc* d = c_struct_desc::create();
    hold(d);
    // The reservation is a hint and not a limit. Six two-byte tags fit without gaps in 12 bytes,
    // and the tags keep their numbers when the storage grows.
    d->reserve_tags(1);
    const char* names[] = {"E", "D", "C", "B", "A", "F"};
    for (const char* n : names) {
        c_data v;
        v.set_int(0);
        d->add_named_tag(name(n), v);
    }
    d->finish();
    EXPECT_EQ(d->n_tags, 6u);
    EXPECT_EQ(d->length(), 12);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(d->tag_index(name(names[i])), int32_t(i));
}

}  // namespace
}  // namespace tl
