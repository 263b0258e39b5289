// Executor services on plain cells, and appends through the array constructor keeping their block.
#include "machine_test_util.h"

#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/executor_services.h"
#include "exec/handle_tree.h"
#include "exec/loop_instructions.h"
#include "objects/heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace tl {
namespace {

// Holds one c_data and releases its contents when the test leaves the scope, also after a failed
// ASSERT. Copying is disabled because two cells would otherwise release the same block.
struct s_cell {
    c_data c;
    s_cell() = default;
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
    ~s_cell() { c.undef(); }
};

// Replaces only the storage-kind field and keeps the other flag bits, so a test can turn a filled
// cell into a local variable or a temporary.
uint32_t with_kind(uint32_t flags, uint32_t kind) { return (flags & ~c_data::SEGM_MASK) | (kind << c_data::SEGM_SHIFT); }

TEST(ExecutorServices, VariableStorageKinds) {
    // Indexed by kind: 1 to 5 and 10 are not variables, the other ten are. The remaining flag bits
    // are the same on each pass, so only the kind can change the answer.
    const bool expected[16] = {true, false, false, false, false, false, true, true,
                               true, true,  false, true,  true,  true,  true,  true};
    for (uint32_t kind = 0; kind < 16; ++kind)
        EXPECT_EQ(storage_is_var(with_kind(0x110, kind)), expected[kind]) << kind;
}

TEST(ExecutorServices, TypeNames) {
    s_cell v;
    v.c.set_byte(1);
    EXPECT_STREQ(type_name_of(v.c.flags), "BYTE");
    // BOOLEAN is no type of its own but a BYTE with a subkind, so the name must be taken from both
    // fields. The set_long that follows must not be misled by the subkind left here.
    v.c.flags = (v.c.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    EXPECT_STREQ(type_name_of(v.c.flags), "BOOLEAN");
    v.c.set_long(3);
    EXPECT_STREQ(type_name_of(v.c.flags), "LONG");
    v.c.undef();
    EXPECT_STREQ(type_name_of(v.c.flags), "UNDEFINED");
}

TEST(ExecutorServices, ScalarsAsIndices) {
    s_cell v;
    v.c.set_byte(200);
    EXPECT_EQ(scalar_as_index(v.c), 200);
    v.c.set_int(-7);
    EXPECT_EQ(scalar_as_index(v.c), -7);
    v.c.set_double(-2.75);
    // Fractions are cut toward zero, so -2.75 gives -2 and not -3.
    EXPECT_EQ(scalar_as_index(v.c), -2);
    v.c.set_double(std::nan(""));
    // NaN has no integer value; it gives the lowest int64, which callers can meet as an ordinary
    // return value and not as an error.
    EXPECT_EQ(scalar_as_index(v.c), INT64_MIN);
    v.c.make_vector(LONG, 1, false);
    *static_cast<int32_t*>(v.c.address()) = 41;
    // An array of one element counts as a scalar. Two elements, or a string even if it reads as a
    // number, raise an error.
    EXPECT_EQ(scalar_as_index(v.c), 41);
    v.c.make_vector(LONG, 2, false);
    EXPECT_THROW(scalar_as_index(v.c), c_error);
    v.c.set_string("3", 1);
    EXPECT_THROW(scalar_as_index(v.c), c_error);
}

TEST(ExecutorServices, AssignOrMoveByStorageKind) {
    s_cell variable, temp, target;
    variable.c.set_long(5);
    variable.c.flags = with_kind(variable.c.flags, STORAGE_LOCAL);
    assign_or_move(target.c, variable.c);
    // A variable must keep its value after the assignment, so the target only refers to it.
    EXPECT_TRUE(target.c.is_ref());
    target.c.undef();
    temp.c.flags = with_kind(temp.c.flags, STORAGE_TEMP);
    temp.c.make_vector(LONG, 3, false);
    // The kind is set again after make_vector so that the cell is a temporary whatever building
    // the array did to its flags.
    temp.c.flags = with_kind(temp.c.flags, STORAGE_TEMP);
    const void* block = temp.c.address();
    assign_or_move(target.c, temp.c);
    EXPECT_EQ(target.c.address(), block);  // taken over, not copied
    EXPECT_FALSE(temp.c.is_defined());
}

TEST(ExecutorServices, HandleEntries) {
    c_handle_table table;
    table.init();
    s_handle* h = handle_create(table, 0, HANDLE_TOP);
    EXPECT_EQ(handle_entry(table, h->number), h);
    // Lookups of 0 and of a number beyond the last one give null instead of raising, so the caller
    // has to test the result.
    EXPECT_EQ(handle_entry(table, 0), nullptr);
    EXPECT_EQ(handle_entry(table, h->number + 1), nullptr);  // not handed out yet
    handle_free(table, h);
    table.destroy();
}

// x = [x, k] in a loop: the data block changes rarely, and the values all arrive.
TEST(ArrayConstructor, AppendsGrowTheirOwnBlock) {
    // x is both the first operand and the destination, which is what allows the append to reuse
    // its block. It starts as the scalar 0, so after 20000 appends it holds 0 to 20000, or 20001
    // elements.
    s_cell x, k;
    x.c.set_long(0);
    x.c.flags = with_kind(x.c.flags, STORAGE_LOCAL);
    int block_changes = 0;
    const void* last = nullptr;
    for (int32_t i = 1; i <= 20000; ++i) {
        k.c.set_long(i);
        c_data* values[2] = {&x.c, &k.c};
        loop_ops::concatenate_values(2, values, x.c, 1);
        // The first pass always counts, since last starts as null.
        if (x.c.address() != last) ++block_changes;
        last = x.c.address();
    }
    ASSERT_TRUE(x.c.is_array());
    ASSERT_EQ(x.c.n_elements(), 20001);
    EXPECT_EQ(x.c.dims->n_dims, 1u);
    const int32_t* p = static_cast<const int32_t*>(x.c.address());
    for (int32_t i = 0; i <= 20000; ++i) ASSERT_EQ(p[i], i);
    // The limit demands growth in proportion to the size. Growing by half each time takes about 25
    // steps from 1 to 20001 elements, while adding a fixed 100 would take some 200.
    EXPECT_LT(block_changes, 40);
}

TEST(ArrayConstructor, AppendingItselfAndOtherTypes) {
    s_cell x, y;
    x.c.make_vector(INT, 3, false);
    x.c.flags = with_kind(x.c.flags, STORAGE_LOCAL);
    int16_t* p = static_cast<int16_t*>(x.c.address());
    p[0] = 1, p[1] = 2, p[2] = 3;
    y.c.set_byte(9);
    // The destination is also the second operand, so its old extent of three elements must be used
    // for both copies, even if the block has grown or moved in between. The byte 9 is converted to
    // INT: 3 + 3 + 1 gives 7 elements.
    c_data* values[3] = {&x.c, &x.c, &y.c};
    loop_ops::concatenate_values(3, values, x.c, 1);
    ASSERT_EQ(x.c.n_elements(), 7);
    ASSERT_EQ(x.c.type(), INT);
    const int16_t expected[] = {1, 2, 3, 1, 2, 3, 9};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(static_cast<const int16_t*>(x.c.address())[k], expected[k]);
}

TEST(ArrayConstructor, TextAppendsMoveTheirTexts) {
    s_cell x, y;
    x.c.set_string("a", 1);
    x.c.flags = with_kind(x.c.flags, STORAGE_LOCAL);
    {
        // Turns the scalar text into an array of one element through a second cell. The move
        // brings that cell's flags along, so x has to be marked as a local variable again.
        s_cell first;
        first.c.make_vector(STRING, 1, false);
        c_data* values[1] = {&x.c};
        loop_ops::concatenate_values(1, values, first.c, 1);
        x.c.move(first.c);
        x.c.flags = with_kind(x.c.flags, STORAGE_LOCAL);
    }
    for (int i = 0; i < 300; ++i) {
        // Even passes use a one-character text, odd ones a text of 33 characters, so growing the
        // array has to carry over both short strings and strings that own a block.
        y.c.set_string(i % 2 ? "long enough to need its own block" : "b", i % 2 ? 33 : 1);
        c_data* values[3] = {&x.c, &y.c, &x.c};
        if (i < 3) loop_ops::concatenate_values(3, values, x.c, 1);  // x = [x, y, x]
        else loop_ops::concatenate_values(2, values, x.c, 1);       // x = [x, y]
    }
    ASSERT_EQ(x.c.type(), STRING);
    // The first three passes take the length n to 2n + 1, so 1 becomes 3, 7 and 15; the other 297
    // add one element each.
    ASSERT_EQ(x.c.n_elements(), 15 + 297);
    const auto* t = static_cast<const c_string<32>*>(x.c.address());
    const char* long_text = "long enough to need its own block";
    const char* expected[] = {"a", "b", "a", long_text, "a", "b", "a", "b"};
    for (int k = 0; k < 8; ++k) EXPECT_STREQ(t[k].text(), expected[k]) << k;
    // The last pass is i = 299, an odd one, so the long text ends the array and the short one
    // stands before it.
    EXPECT_STREQ(t[x.c.n_elements() - 1].text(), long_text);
    EXPECT_STREQ(t[x.c.n_elements() - 2].text(), "b");
}

// Handles appended in place keep their reference counts: one per element holding them.
TEST(ArrayConstructor, PointerAppendsKeepTheirCounts) {
    // The inner scope makes x and p release their references while this heap is still installed;
    // only then is it taken out.
    c_heap heap;
    install_heap(&heap);
    {
        s_heap_handle h{};
        heap.new_pointers(1, &h);
        // Taken before any cell refers to the slot, so the later checks do not depend on the count
        // a new pointer starts with.
        const int32_t base = heap.slot(h.slot).count;
        s_cell x, p;
        p.c.set_pointer(h.slot, h.id);
        c_data* first[1] = {&p.c};
        loop_ops::concatenate_values(1, first, x.c, 1);
        x.c.flags = with_kind(x.c.flags, STORAGE_LOCAL);
        for (int i = 0; i < 100; ++i) {
            c_data* values[2] = {&x.c, &p.c};
            loop_ops::concatenate_values(2, values, x.c, 1);
        }
        ASSERT_EQ(x.c.n_elements(), 101);
        EXPECT_EQ(heap.slot(h.slot).count, base + 102);  // p and the 101 elements
        // Releasing the array must give back one reference per element, 101 in all, which leaves
        // only the one held by p.
        x.c.undef();
        EXPECT_EQ(heap.slot(h.slot).count, base + 1);
    }
    install_heap(nullptr);
}

TEST(ArrayConstructor, ZeroIncrementIsAStrideError) {
    s_cell a, b, c, r;
    a.c.set_long(1);
    b.c.set_long(5);
    // The operands are start 1, end 5 and increment 0, a range that would never reach its end. The
    // error must come before anything is stored, so r stays undefined.
    c.c.set_double(0.0);
    c_data* values[3] = {&a.c, &b.c, &c.c};
    try {
        loop_ops::make_range_values(3, values, r.c);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_STRIDE);
    }
    EXPECT_FALSE(r.c.is_defined());
}

// A new object: a live heap slot holding a zeroed instance of the class, referenced by the result.
struct NewObjects : test::MachineTest {
    c_struct_registry registry{};
    c_heap heap;
    int64_t class_index = -1;
    void SetUp() override {
        MachineTest::SetUp();
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        install_heap(&heap);
        machine->heap = &heap;
        c_struct_desc** slot = nullptr;
        // Yields the descriptor together with the class index and the slot that publish needs. The
        // tag is added first, so the class is published complete.
        c_struct_desc* d = registry.struct_slot(name("POINT"), class_index, slot);
        c_data v;
        v.set_long(0);
        d->add_named_tag(name("X"), v);
        v.release();
        d->publish(slot);
    }
    void TearDown() override {
        machine->heap = nullptr;
        // The heap is emptied before the registry is destroyed, because the instances in its slots
        // refer to descriptors the registry holds.
        heap.reset(0);
        install_heap(nullptr);
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        MachineTest::TearDown();
    }
};

TEST_F(NewObjects, InstanceInAFreshSlot) {
    s_cell result;
    c_data& instance = machine_new_object(*machine, class_index, result.c);
    ASSERT_EQ(result.c.type(), OBJREF);
    const s_heap_handle h = result.c.value.handle;
    EXPECT_TRUE(heap.is_valid(h.slot, h.id));
    // The returned reference is the heap's own cell and not a copy, so a caller can fill the
    // instance through it.
    EXPECT_EQ(&heap.cell(h.slot), &instance);
    EXPECT_EQ(instance.type(), STRUCT);
    EXPECT_EQ(instance.desc(), registry.at(class_index));
    s_cell second;
    machine_new_object(*machine, class_index, second.c);
    // The first object is still referenced, so the second must get an identity of its own.
    EXPECT_NE(second.c.value.handle.id, h.id);
}

}  // namespace
}  // namespace tl
