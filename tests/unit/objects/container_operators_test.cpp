/*
 * Exercises the answers LIST and HASH objects give to operators: comparison, plus, tilde, truth,
 * size and the HELP text. The unary and binary answer functions return 0 once the result cell
 * holds an answer and 1 when they do not handle the slot or the operands, so the return value is
 * checked before the cell is read. For plus, the result cell also selects the mode: if it is one
 * of the operands, that operand's container is changed in place, otherwise a new one is made. The
 * helpers at the top turn containers into plain vectors, so that order is compared along with
 * content.
 */
#include "objects/container_operators.h"

#include "core/scoped_cell.h"
#include "exec/machine.h"
#include "objects/container_test_util.h"

namespace tl::test {
namespace {

using ContainerOperators = ContainerTest;

std::vector<int64_t> longs_of(c_list& l) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < l.count; ++i) out.push_back(to_i8(l.element_value(i)));
    return out;
}

// Reads the storage as raw bytes, so the cell must be of type BYTE. A scalar counts as one element
// and gives a vector of one.
std::vector<int64_t> bytes_of(const c_data& c) {
    std::vector<int64_t> out;
    const auto* b = static_cast<const uint8_t*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) out.push_back(b[i]);
    return out;
}

// Takes a LIST object whose elements are all strings, which is the form a HASH comparison answers
// in. Text is copied by length, not up to a terminator.
std::vector<std::string> keys_of(c_data& list_object) {
    std::vector<std::string> out;
    c_list& l = *list_of_value(list_object);
    for (int64_t i = 0; i < l.count; ++i) {
        const c_string<32>* s = l.element_value(i).string_object();
        out.emplace_back(s->text(), s->length());
    }
    return out;
}

// Follows the order_next chain from the first node, so the pairs come out in the table's walking
// order and a test can check where an entry was placed.
std::vector<std::pair<std::string, int64_t>> entries_of(c_hash& h) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (s_hash_node* n = h.first_node(); n; n = n->order_next)
        out.emplace_back(std::string(n->key.string_object()->text(), n->key.string_object()->length()),
                         to_i8(n->value));
    return out;
}

TEST_F(ContainerOperators, DeepEquality) {
    c_data &null = cell(), &one = cell(), &one_d = cell(), &two = cell(), &pair = cell(), &other_pair = cell();
    c_data& text = cell();
    null.set_null();
    one.set_long(1);
    one_d.set_double(1.0);
    two.set_long(2);
    const int32_t p[] = {1, 2}, q[] = {1, 3};
    pair.make_vector(LONG, 2, false);
    std::memcpy(pair.address(), p, sizeof p);
    other_pair.make_vector(LONG, 2, false);
    std::memcpy(other_pair.address(), q, sizeof q);
    text.set_string_cstr("a");
    c_data& a = list_of({1});
    c_data& same = cell();
    // Copies the reference, not the list: both cells now name the same heap object.
    same.assign(a);
    struct s_case {
        const char* what;
        c_data &x, &y;
        bool equal;
    };
    // Numbers compare by value across types and arrays by their elements, but a LIST equals only
    // itself: the last row has two lists of the same content and expects false.
    const s_case cases[] = {
        {"!NULL, !NULL", null, null, true},   {"!NULL, 1", null, one, false},
        {"1, 1.0", one, one_d, true},         {"1, 2", one, two, false},
        {"[1,2], [1,2]", pair, pair, true},   {"[1,2], [1,3]", pair, other_pair, false},
        {"[1,2], 1", pair, one, false},       {"'a', 'a'", text, text, true},
        {"list, same handle", a, same, true}, {"list, other list", a, list_of({1}), false},
    };
    for (const s_case& k : cases) EXPECT_EQ(values_equal_deep(nullptr, k.x, k.y), k.equal) << k.what;
    // An error of EQ (here an undefined operand) is inequality.
    EXPECT_FALSE(values_equal_deep(nullptr, one, cell()));
}

TEST_F(ContainerOperators, ListComparisons) {
    c_data &two = cell(), &five = cell();
    two.set_long(2);
    five.set_long(5);
    struct s_case {
        const char* what;
        c_data &left, &right;
        int32_t slot;
        // Whether the answer is a scalar BYTE or an array; bits alone cannot tell a scalar from an
        // array of one.
        bool scalar;
        std::vector<int64_t> bits;
    };
    // A plain value is compared with each element, from either side. Two lists are compared up to
    // the shorter length, so LIST(1,2) against LIST(1,5,7) gives two results, 1 and 0. With an
    // empty list there are no elements to compare, and the answer is one scalar: two empty lists
    // are equal, and an empty list differs from anything else in the table.
    const s_case cases[] = {
        {"LIST(1,2,3) EQ 2", list_of({1, 2, 3}), two, OVERLOAD_EQ, false, {0, 1, 0}},
        {"2 NE LIST(1,2,3)", two, list_of({1, 2, 3}), OVERLOAD_NE, false, {1, 0, 1}},
        {"LIST(1,2) EQ LIST(1,5,7)", list_of({1, 2}), list_of({1, 5, 7}), OVERLOAD_EQ, false, {1, 0}},
        {"LIST() EQ LIST()", list_of({}), list_of({}), OVERLOAD_EQ, true, {1}},
        {"LIST() NE LIST()", list_of({}), list_of({}), OVERLOAD_NE, true, {0}},
        {"LIST() EQ LIST(1)", list_of({}), list_of({1}), OVERLOAD_EQ, true, {0}},
        {"LIST(1) NE LIST()", list_of({1}), list_of({}), OVERLOAD_NE, true, {1}},
        {"LIST() EQ 5", list_of({}), five, OVERLOAD_EQ, true, {0}},
        {"LIST() NE 5", list_of({}), five, OVERLOAD_NE, true, {1}},
    };
    for (const s_case& k : cases) {
        SCOPED_TRACE(k.what);
        s_scoped_cell result;
        ASSERT_EQ(list_binary_answer(nullptr, k.slot, k.left, k.right, result.cell), 0);
        EXPECT_EQ(result.cell.type(), BYTE);
        EXPECT_EQ(result.cell.is_scalar(), k.scalar);
        EXPECT_EQ(bytes_of(result.cell), k.bits);
    }
    s_scoped_cell result;
    // Three ways to get 1: no operand is a LIST, plus has a LIST on one side only, or the slot is
    // not a binary operator.
    EXPECT_EQ(list_binary_answer(nullptr, OVERLOAD_EQ, two, five, result.cell), 1);
    EXPECT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, five, list_of({1}), result.cell), 1);
    EXPECT_EQ(list_binary_answer(nullptr, OVERLOAD_SIZE, list_of({1}), list_of({1}), result.cell), 1);
}

TEST_F(ContainerOperators, ListPlusInPlaceOrNew) {
    c_data& a = list_of({1, 2});
    c_data& b = list_of({3});
    c_data& fresh = cell();
    // The result cell is neither operand, so a new list is made and a still holds 1, 2 for the
    // next step.
    ASSERT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, a, b, fresh), 0);
    EXPECT_EQ(longs_of(*list_of_value(fresh)), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_NE(list_of_value(fresh), list_of_value(a));
    // The result cell is the left operand: appended in place; the right one: put in front.
    ASSERT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, a, b, a), 0);
    EXPECT_EQ(longs_of(*list_of_value(a)), (std::vector<int64_t>{1, 2, 3}));
    // The list in b keeps its own 3 at the end and gets 1, 2, 3 from a in front of it.
    ASSERT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, a, b, b), 0);
    EXPECT_EQ(longs_of(*list_of_value(b)), (std::vector<int64_t>{1, 2, 3, 3}));
    // One list through two cells grows by its own length.
    c_data& alias = cell();
    alias.assign(a);
    // Source and target are the same list, so the number of elements to add has to be settled
    // before the first append; otherwise the end would move away with each one.
    ASSERT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, a, alias, a), 0);
    EXPECT_EQ(longs_of(*list_of_value(a)), (std::vector<int64_t>{1, 2, 3, 1, 2, 3}));
    // The six elements are extended by the four in b. The growth shows through a because alias
    // names the same list.
    ASSERT_EQ(list_binary_answer(nullptr, OVERLOAD_PLUS, alias, b, alias), 0);
    EXPECT_EQ(list_of_value(a)->count, 10);
}

TEST_F(ContainerOperators, HashComparisons) {
    c_data& two = cell();
    two.set_long(2);
    struct s_case {
        const char* what;
        c_data &left, &right;
        int32_t slot;
        // The expected keys in order: those of the left table first, then those found only on the
        // right.
        std::vector<std::string> keys;
    };
    // The answer is a LIST of keys, not of truth values. EQ gives the keys both tables hold with
    // equal values. NE gives the keys that one table lacks or whose values differ, each once: with
    // a=1, b=2 against d=4, b=5, a is missing on the right, b differs and d is missing on the
    // left.
    const s_case cases[] = {
        {"value EQ", hash_of({{"a", 1}, {"b", 2}}), two, OVERLOAD_EQ, {"b"}},
        {"value NE", hash_of({{"a", 1}, {"b", 2}}), two, OVERLOAD_NE, {"a"}},
        {"table EQ", hash_of({{"a", 1}, {"b", 2}, {"c", 3}}), hash_of({{"c", 3}, {"b", 5}, {"d", 1}}), OVERLOAD_EQ,
         {"c"}},
        {"table NE", hash_of({{"a", 1}}), hash_of({{"a", 1}, {"c", 3}}), OVERLOAD_NE, {"c"}},
        {"table NE both ways", hash_of({{"a", 1}, {"b", 2}}), hash_of({{"d", 4}, {"b", 5}}), OVERLOAD_NE,
         {"a", "b", "d"}},
        // Each side is searched with its own key rules: a DICTIONARY finds "x" as X and holds no
        // key that is not an identifier, while the HASH lacks "X".
        {"DICTIONARY EQ", hash_of({{"x", 1}, {"a b", 2}}), hash_of({{"X", 1}}, HASH_KIND_DICTIONARY), OVERLOAD_EQ,
         {"x"}},
        {"DICTIONARY NE", hash_of({{"x", 1}, {"a b", 2}}), hash_of({{"X", 1}}, HASH_KIND_DICTIONARY), OVERLOAD_NE,
         {"a b", "X"}},
    };
    for (const s_case& k : cases) {
        SCOPED_TRACE(k.what);
        // Held like the operands: the heap's teardown frees the answers' storage.
        c_data& result = cell();
        ASSERT_EQ(hash_binary_answer(nullptr, k.slot, k.left, k.right, result), 0);
        EXPECT_EQ(keys_of(result), k.keys);
    }
    s_scoped_cell result;
    // A plain value is handled only on the right of a table, whereas the LIST comparison also
    // takes it on the left.
    EXPECT_EQ(hash_binary_answer(nullptr, OVERLOAD_EQ, two, hash_of({{"a", 2}}), result.cell), 1);
}

TEST_F(ContainerOperators, HashPlus) {
    c_data& a = hash_of({{"a", 1}, {"c", 4}}, HASH_KIND_ORDERED);
    c_data& b = hash_of({{"a", 2}, {"b", 3}});
    c_data& fresh = cell();
    ASSERT_EQ(hash_binary_answer(nullptr, OVERLOAD_PLUS, a, b, fresh), 0);
    c_hash& made = *hash_of_value(fresh);
    // An ORDEREDHASH plus a HASH gives a plain HASH when a new table is made; in place, the target
    // keeps its own kind.
    EXPECT_EQ(made.kind, HASH_KIND_HASH);
    // Key a is in both tables: it keeps its place from the left and takes the value 2 from the
    // right. Key b is new and goes to the end.
    EXPECT_EQ(entries_of(made), (std::vector<std::pair<std::string, int64_t>>{{"a", 2}, {"c", 4}, {"b", 3}}));
    // In place into the right operand: the left's entries first, the right's values winning.
    c_data& right = hash_of({{"b", 3}, {"a", 9}}, HASH_KIND_ORDERED);
    c_hash* right_table = hash_of_value(right);
    ASSERT_EQ(hash_binary_answer(nullptr, OVERLOAD_PLUS, a, right, right), 0);
    // The object must keep its table, because other references to it have to see the result.
    EXPECT_EQ(hash_of_value(right), right_table);
    EXPECT_EQ(right_table->kind, HASH_KIND_ORDERED);
    using entries = std::vector<std::pair<std::string, int64_t>>;
    // The right table began as b, a. Its order is now a, c from the left and then b, while a keeps
    // the right's 9 over the left's 1.
    EXPECT_EQ(entries_of(*right_table), (entries{{"a", 9}, {"c", 4}, {"b", 3}}));
    // In place into the left operand.
    ASSERT_EQ(hash_binary_answer(nullptr, OVERLOAD_PLUS, a, b, a), 0);
    EXPECT_EQ(entries_of(*hash_of_value(a)), (entries{{"a", 2}, {"c", 4}, {"b", 3}}));
    EXPECT_EQ(hash_of_value(a)->kind, HASH_KIND_ORDERED);
    c_data& one = cell();
    one.set_long(1);
    s_scoped_cell result;
    // The other operand must be a table as well: neither a number nor a LIST can be added to one.
    EXPECT_EQ(hash_binary_answer(nullptr, OVERLOAD_PLUS, a, one, result.cell), 1);
    EXPECT_EQ(hash_binary_answer(nullptr, OVERLOAD_PLUS, a, list_of({1}), result.cell), 1);
}

TEST_F(ContainerOperators, UnaryAnswersAndHelp) {
    struct s_case {
        const char* what;
        c_data& self;
        int32_t slot;
        int32_t type;
        int64_t value;
        bool scalar;
    };
    // Tilde is 1 for an empty container and truth is 1 for a filled one. SIZE answers with an
    // array of one LONG, not a scalar, which is why its rows expect false in the last column.
    const s_case cases[] = {
        {"~LIST()", list_of({}), OVERLOAD_TILDE, BYTE, 1, true},
        {"~LIST(1)", list_of({1}), OVERLOAD_TILDE, BYTE, 0, true},
        {"truth LIST()", list_of({}), OVERLOAD_ISTRUE, LONG, 0, true},
        {"truth LIST(1)", list_of({1}), OVERLOAD_ISTRUE, LONG, 1, true},
        {"SIZE LIST(1,2,3)", list_of({1, 2, 3}), OVERLOAD_SIZE, LONG, 3, false},
        {"~HASH()", hash_of({}), OVERLOAD_TILDE, BYTE, 1, true},
        {"truth DICTIONARY", hash_of({{"A", 1}}, HASH_KIND_DICTIONARY), OVERLOAD_ISTRUE, LONG, 1, true},
        {"SIZE ORDEREDHASH", hash_of({{"a", 1}, {"b", 2}}, HASH_KIND_ORDERED), OVERLOAD_SIZE, LONG, 2, false},
    };
    for (const s_case& k : cases) {
        SCOPED_TRACE(k.what);
        s_scoped_cell result;
        // list_of_value gives null for the HASH kinds, so one table of cases can serve both
        // functions.
        const bool list = list_of_value(k.self) != nullptr;
        ASSERT_EQ(list ? list_unary_answer(nullptr, k.slot, k.self, result.cell)
                       : hash_unary_answer(nullptr, k.slot, k.self, result.cell),
                  0);
        EXPECT_EQ(result.cell.type(), k.type);
        EXPECT_EQ(result.cell.is_scalar(), k.scalar);
        s_scoped_cell element;
        // Brings both shapes to a single value: a scalar is taken as it is, an array answer
        // through its element 0.
        if (k.scalar) element.cell.assign(result.cell);
        else get_element(result.cell, 0, element.cell);
        EXPECT_EQ(to_i8(element.cell), k.value);
    }
    // HELP: the name padded to 15, a blank, the class, the heap id and the count.
    c_data& l = list_of({1, 2});
    c_data &name = cell(), &long_name = cell();
    name.set_string_cstr("L");
    // At 17 characters this name is wider than the 15 columns. It is not cut, and one blank still
    // separates it from the class.
    long_name.set_string_cstr("LONGVARIABLENAME1");
    // The heap id is given out at run time, so the expected text is built from the handle.
    const std::string id = std::to_string(l.value.handle.id);
    s_scoped_cell text;
    container_help_answer(l, name, text.cell);
    EXPECT_STREQ(text.cell.string_object()->text(), ("L               LIST  <ID=" + id + "  NELEMENTS=2>").c_str());
    container_help_answer(l, long_name, text.cell);
    EXPECT_STREQ(text.cell.string_object()->text(), ("LONGVARIABLENAME1 LIST  <ID=" + id + "  NELEMENTS=2>").c_str());
    c_data& d = hash_of({{"A", 1}}, HASH_KIND_DICTIONARY);
    container_help_answer(d, name, text.cell);
    EXPECT_STREQ(text.cell.string_object()->text(),
                 ("L               DICTIONARY  <ID=" + std::to_string(d.value.handle.id) + "  NELEMENTS=1>").c_str());
    // An object without its storage.
    c_data& bare = cell();
    s_heap_handle h{};
    // Builds the object by hand: a heap variable of class LIST with no c_list attached. It raises
    // E_NULLOBJ and does not pass for an empty list, for which tilde would answer 1.
    heap->new_object(h, 1);
    heap->cell(h.slot).set_struct(registry.at(uint64_t(class_index_by_name("LIST"))));
    bare.set_objref(h.slot, h.id);
    EXPECT_EQ(raised_code([&] { list_unary_answer(nullptr, OVERLOAD_TILDE, bare, text.cell); }), E_NULLOBJ);
}

}  // namespace
}  // namespace tl::test
