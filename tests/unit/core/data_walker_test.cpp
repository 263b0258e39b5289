/*
 * Checks how a walker breaks a value into blocks of one element type, one block per next() call.
 * The fixture builds descriptors and holds the tag names, the tests put those descriptors into
 * cells, and expect_steps() compares each report with a table row. One output object serves a
 * whole walk, so its type, count, outline and names describe the latest step, and the table helper
 * copies out the data pointers that must outlast it. Cleanup is by explicit release() or destroy()
 * calls at the end of a test.
 */
#include "core/data_walker.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/struct_desc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

// GoogleTest builds a new fixture for each test, so no tag name carries over from one test to the
// next. Names are released in TearDown(), after the test body has finished with the descriptors
// that were given them.
class DataWalkerTest : public ::testing::Test {
protected:
    c_string_list names_;  // engine texts standing in for interned tag names

    void SetUp() override {
        install_struct_desc_hooks();
        names_.init();
    }
    void TearDown() override { names_.release(); }

    const char* name(const char* s) { return names_.push_cstr(s); }

    // {A: LONG scalar, B: LONG array of n}
    c_struct_desc* scalar_and_array(int64_t n) {
        // One cell serves as the pattern for both tags: it is a LONG scalar when A is added and a
        // vector of n when B is added. It is released once, after the vector, and finish() comes
        // last, when both tags are in.
        c_struct_desc* d = c_struct_desc::create();
        c_data v;
        v.set_long(0);
        d->add_named_tag(name("A"), v);
        v.make_vector(LONG, n, false);
        d->add_named_tag(name("B"), v);
        v.release();
        d->finish();
        return d;
    }
};

std::string outline_of(const s_walk_output& o) {
    std::string s;
    // The outline holds one code per mark, and each code is narrowed to a char so that a test can
    // compare it with a plain literal.
    for (uint32_t code : o.outline) s.push_back(char(code));
    return s;
}

std::string names_of(const s_walk_output& o) {
    std::string s;
    for (uint32_t i = 0; i < o.names.count; ++i) {
        if (i) s += ",";
        s += o.names.at(i);
    }
    return s;
}

// One expected report of next(). In these tables an outline ends in C when more steps follow and
// in E on the last one, and it has one N for each entry in names.
struct s_step {
    int32_t type;
    int64_t count;
    bool done;
    std::string outline;
    std::string names;
};

// Walks the whole value and checks each step against the table.
void expect_steps(c_data& root, uint32_t options, const std::vector<s_step>& steps,
                  std::vector<void*>* data = nullptr) {
    // The walker and the output live through all steps, so a mark or name left over from an
    // earlier step would show up as a mismatch in a later row.
    c_data_walker walker(&root);
    s_walk_output out;
    out.options = options;
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        walker.next(out);
        EXPECT_EQ(out.type, steps[k].type);
        EXPECT_EQ(out.count, steps[k].count);
        EXPECT_EQ(out.is_done(), steps[k].done);
        EXPECT_EQ(outline_of(out), steps[k].outline);
        EXPECT_EQ(names_of(out), steps[k].names);
        // Pointers are collected rather than compared here, because the expected addresses depend
        // on the cell, which the caller knows.
        if (data) data->push_back(out.data);
    }
    out.release();
}

TEST_F(DataWalkerTest, ScalarIsOneBlock) {
    c_data five;
    five.set_long(5);
    std::vector<void*> data;
    expect_steps(five, WALK_OUTLINE, {{LONG, 1, true, "E", ""}}, &data);
    // A scalar is reported in place: the block is the cell's own value field, not a copy.
    EXPECT_EQ(data[0], &five.value);
}

TEST_F(DataWalkerTest, ArrayIsOneBlockWithItsRecord) {
    c_data a;
    a.make_matrix(FLOAT, 3, 4, false);
    c_data_walker walker(&a);
    s_walk_output out;
    out.options = WALK_OUTLINE;
    walker.next(out);
    EXPECT_EQ(out.type, FLOAT);
    // 3 x 4 gives 12 elements in one step. The dims check below compares pointers, so the report
    // must carry the array's own record.
    EXPECT_EQ(out.count, 12);
    EXPECT_EQ(out.dims, a.dims);
    EXPECT_EQ(out.data, a.value.block.data);
    EXPECT_TRUE(out.is_done());
    EXPECT_EQ(outline_of(out), "[]E");
    out.release();
    a.release();
}

TEST_F(DataWalkerTest, StructureTagsStepByStep) {
    c_struct_desc* d = scalar_and_array(2);
    c_data s;
    s.set_struct(d);
    std::vector<void*> data;
    // Step one enters the structure and reports A, giving "{N,C"; step two reports B as a block of
    // 2 and closes the structure, giving "N[]}E".
    expect_steps(s, WALK_OUTLINE,
                 {
                     {LONG, 1, false, "{N,C", "A"},
                     {LONG, 2, true, "N[]}E", "B"},
                 },
                 &data);
    auto* inst = static_cast<uint8_t*>(s.address());
    EXPECT_EQ(data[0], inst + d->tag_view(0).offset);
    EXPECT_EQ(data[1], inst + d->tag_view(1).offset);

    // Level counts and the holder.
    c_data_walker walker(&s);
    s_walk_output out;
    walker.next(out);
    // The counts belong to one step: entering happens with A and closing with B, so neither number
    // is a running depth.
    EXPECT_EQ(out.entered, 1);
    EXPECT_EQ(out.closed, 0);
    EXPECT_EQ(out.holder, d);
    EXPECT_TRUE(out.outline.empty());  // no outline unless asked
    walker.next(out);
    EXPECT_EQ(out.entered, 0);
    EXPECT_EQ(out.closed, 1);
    // The assertion ends the test here on a null record, since the next line reads through it.
    ASSERT_NE(out.dims, nullptr);
    EXPECT_EQ(out.dims->count, 2);
    out.release();
    s.release();
}

TEST_F(DataWalkerTest, ArrayOfStructuresVisitsEachElement) {
    c_struct_desc* d = c_struct_desc::create();
    c_data v;
    v.set_long(1);
    d->add_named_tag(name("A"), v);
    d->finish();
    c_data arr;
    arr.set_struct_array(d, 2);
    std::vector<void*> data;
    expect_steps(arr, WALK_OUTLINE,
                 {
                     {LONG, 1, false, "[{N},C", "A"},
                     {LONG, 1, true, "{N}]E", "A"},
                 },
                 &data);
    // Elements lie back to back, so the same tag in the next element is one structure length
    // further on.
    EXPECT_EQ(static_cast<uint8_t*>(data[1]) - static_cast<uint8_t*>(data[0]), d->length());
    arr.release();
}

TEST_F(DataWalkerTest, NestedStructureTags) {
    // {P: {X: DOUBLE}, Q: INT}
    c_struct_desc* inner = c_struct_desc::create();
    c_data v;
    v.set_double(0);
    inner->add_named_tag(name("X"), v);
    inner->finish();
    c_struct_desc* outer = c_struct_desc::create();
    v.set_struct(inner);
    outer->add_named_tag(name("P"), v);
    v.set_int(0);
    outer->add_named_tag(name("Q"), v);
    outer->finish();
    c_data s;
    s.set_struct(outer);
    // The first step passes two levels before it finds data: tag P, then X inside it, hence the
    // names "P,X". The inner brace closes before the comma, and Q is reported from the outer
    // level.
    expect_steps(s, WALK_OUTLINE,
                 {
                     {DOUBLE, 1, false, "{N{N},C", "P,X"},
                     {INT, 1, true, "N}E", "Q"},
                 });
    s.release();
}

TEST_F(DataWalkerTest, ComplexOptionSplitsScalars) {
    struct s_case {
        int32_t type;
        uint32_t options;
        int32_t reported;
        int64_t count;
    } cases[] = {
        {COMPLEX, WALK_SPLIT_COMPLEX, FLOAT, 2},
        {DCOMPLEX, WALK_SPLIT_COMPLEX, DOUBLE, 2},
        {COMPLEX, 0, COMPLEX, 1},
        {LONG, WALK_SPLIT_COMPLEX, LONG, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.type);
        c_data c;
        c.set_scalar_zero(t.type);
        c_data_walker walker(&c);
        s_walk_output out;
        out.options = t.options;
        walker.next(out);
        EXPECT_EQ(out.type, t.reported);
        EXPECT_EQ(out.count, t.count);
        EXPECT_TRUE(out.is_done());
        out.release();
    }
    // Array blocks inside structures keep their own type.
    c_struct_desc* d = c_struct_desc::create();
    c_data v;
    v.make_vector(COMPLEX, 3, false);
    d->add_named_tag(name("Z"), v);
    v.set_complex(0, 0);
    d->add_named_tag(name("W"), v);
    v.release();
    d->finish();
    c_data s;
    s.set_struct(d);
    // With the same option set, the three-element array Z stays COMPLEX with count 3 while the
    // scalar W turns into two FLOATs. The outlines are empty because WALK_OUTLINE is not among the
    // options.
    expect_steps(s, WALK_SPLIT_COMPLEX, {{COMPLEX, 3, false, "", "Z"}, {FLOAT, 2, true, "", "W"}});
    s.release();
}

TEST_F(DataWalkerTest, UndefinedRootIsNamed) {
    c_data u;
    c_data_walker walker(&u);
    s_walk_output out;
    try {
        walker.next(out);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_UNDEF);
        EXPECT_TRUE(e.has(ERROR_ARG_CELL));
        // The error names the cell by address, so a caller can tell which value was undefined.
        EXPECT_EQ(e.cell, &u);
    }
    out.release();
}

TEST_F(DataWalkerTest, HeapObjectsForTheirOwners) {
    c_data five;
    five.set_long(5);
    c_data_walker* walker = c_data_walker::create(&five);
    // Objects from create() are paired with destroy(), which is the one cleanup call made here
    // even though the output has gathered an outline.
    s_walk_output* out = s_walk_output::create();
    out->options = WALK_OUTLINE;
    walker->next(*out);
    EXPECT_TRUE(out->is_done());
    c_data_walker::destroy(walker);
    s_walk_output::destroy(out);
}

}  // namespace
}  // namespace tl
