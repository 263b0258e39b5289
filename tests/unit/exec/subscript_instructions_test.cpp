// Subscripted reads x[...] and stores x[...] = w, run as hand-built code in both loops.
#include "link_test_util.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/run_loop.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tl::test {
namespace {

enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
// The two loops must behave alike, so the tests on hand-built code run once in each.
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

// Item kinds of the general forms.
enum : int32_t { ITEM_ALL = 0, ITEM_VALUE = 1, ITEM_FROM = 2, ITEM_FROM_TO = 3 };

code_unit tmp(uint32_t k) { return operand_unit(SEG_TEMPS, k); }
code_unit var(uint32_t k) { return operand_unit(SEG_VARIABLES, k); }

using t_setter = std::function<void(c_data&)>;

// An INT array of the given extents holding 0, 1, 2, ... (times `scale`).
t_setter ramp(std::vector<int64_t> extents, int16_t scale = 1) {
    // The setter runs after ramp has returned, so it captures copies of its arguments.
    return [extents, scale](c_data& c) {
        c.make_array_extents(INT, uint32_t(extents.size()), extents.data(), false);
        int16_t* p = static_cast<int16_t*>(c.address());
        for (int64_t i = 0; i < c.n_elements(); ++i) p[i] = int16_t(i * scale);
    };
}
// T must be as wide as an element of the given type, because the values are written straight into
// the array's storage.
template <typename T>
t_setter vec(int32_t type, std::vector<T> values) {
    return [type, values](c_data& c) {
        c.make_vector(type, int64_t(values.size()), false);
        T* p = static_cast<T*>(c.address());
        for (T v : values) *p++ = v;
    };
}
t_setter ints(std::vector<int16_t> values) { return vec<int16_t>(INT, std::move(values)); }
t_setter longs(std::vector<int32_t> values) { return vec<int32_t>(LONG, std::move(values)); }
t_setter i(int16_t v) {
    return [v](c_data& c) { c.set_int(v); };
}
t_setter f(float v) {
    return [v](c_data& c) { c.set_float(v); };
}
// Stores a real !NULL. An empty t_setter is something else: it leaves the cell undefined.
const t_setter null_value = [](c_data& c) { c.set_null(); };

// Reads one element as a double whatever the array's type. Types outside the switch give NaN, so
// show() prints nan for them and the comparison fails.
double element(const c_data& c, int64_t k) {
    const void* p = static_cast<const char*>(c.address()) + k * type_size(c.type());
    switch (c.type()) {
    case BYTE: return *static_cast<const uint8_t*>(p);
    case INT: return *static_cast<const int16_t*>(p);
    case LONG: return *static_cast<const int32_t*>(p);
    case FLOAT: return *static_cast<const float*>(p);
    default: return std::nan("");
    }
}

// "INT 5" for a scalar, "INT[3,4] 0 1 2 ..." for an array, "!NULL", "undefined".
std::string show(const c_data& c) {
    if ((c.flags & 0x1ffu) == c_data::FLAGS_NULL) return "!NULL";
    if (!c.is_defined()) return "undefined";
    std::string s = type_table[c.type()].name;
    // The extents appear for arrays only, so a one-element array, INT[1] 10, can be told from the
    // scalar INT 10.
    if (c.is_array()) {
        s += "[";
        for (uint32_t d = 0; d < c.dims->n_dims; ++d) s += (d ? "," : "") + std::to_string(c.dims->extent(d));
        s += "]";
    }
    for (int64_t k = 0; k < c.n_elements(); ++k) {
        const double v = element(c, k);
        // Whole numbers print without decimals; others get the six digits of std::to_string, so
        // 2.5 would show as 2.500000.
        s += " " + (v == std::floor(v) ? std::to_string(int64_t(v)) : std::to_string(v));
    }
    return s;
}

// Runs one hand-built instruction at a time. A test calls fresh(), fills the cells, emits the
// instruction, calls run() and then inspects the cells.
class SubscriptInstructions : public LinkTest {
public:
    std::unique_ptr<linked_unit> unit_;
    std::string message_;

    // Each run needs a new unit, since run() appends OP_END and links the code, and the cells keep
    // what the last run left. References from temp() and variable() die with the old unit.
    void fresh() { unit_ = std::make_unique<linked_unit>(UNIT_MODULE, 1, 4, 0, 8); }
    c_data& temp(uint32_t k) { return *unit_->temp(k); }
    c_data& variable(uint32_t k) { return *unit_->var(k); }

    // Returns 0 when the unit ran to its end, or the code of the error it threw, whose text is
    // left in message_. Any numbered operand is reported as X, so the text does not tell which
    // operand failed.
    int32_t run(e_loop loop) {
        // The end instruction has to be in place before linking; it is what makes the loop return
        // LOOP_STOP.
        unit_->emit(OP_END, {});
        link_code(*machine, unit_->as_exec(), LINK_RUN);
        machine->unit = unit_->as_exec();
        machine->ip = unit_->code.data();
        machine->resume_ip = nullptr;
        machine->install_unit_segments(unit_->as_exec());
        message_.clear();
        try {
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            // Position 0 names no operand.
            message_ = error_message_text(e, e.arg_index > 0 ? "X" : "");
            return e.code;
        }
        return 0;
    }

    // The operand units of one instruction: the value cells are variables 0 (source or target),
    // 2.. (subscripts) and 1 (result or stored value); counts and item kinds as given.
    static std::vector<code_unit> operands(uint32_t op, size_t n_subs, const std::vector<int32_t>& kinds) {
        // For m[*, 1:2] in the general form the units are: source, 2, 4, ITEM_ALL, ITEM_FROM_TO,
        // the two bounds, result. The 2 counts the items and the 4 counts items plus subscript
        // cells. A star has an item kind but no cell.
        std::vector<code_unit> u{var(0)};
        if (op == OP_SUBS_GET || op == OP_SUBS_SET) {
            u.push_back(int_unit(int32_t(kinds.size())));
            u.push_back(int_unit(int32_t(kinds.size() + n_subs)));
            for (int32_t k : kinds) u.push_back(int_unit(k));
        } else if (op == OP_INDEXN_GET || op == OP_INDEXN_SET || op == OP_ALL_GET || op == OP_ALL_SET) {
            // For the star forms the count comes from kinds[0], so their rows must give kinds; the
            // other forms here count their subscripts.
            u.push_back(int_unit(op == OP_ALL_GET || op == OP_ALL_SET ? kinds[0] : int32_t(n_subs)));
        }
        for (size_t k = 0; k < n_subs; ++k) u.push_back(var(2 + uint32_t(k)));
        u.push_back(var(1));
        return u;
    }
};

// One row of the tables. An empty source or value leaves that cell undefined, and when code is not
// 0 the message is compared and expected is ignored.
struct s_case {
    const char* what;
    uint32_t op;
    t_setter source;
    std::vector<t_setter> subs;
    t_setter value;          // stores: the value; reads: the result cell's prior contents (or null)
    const char* expected;    // the result (reads) or the target afterwards (stores)
    int32_t code = 0;
    const char* message = "";
    std::vector<int32_t> kinds = {};  // 79 and 93: item kinds; 80 and 94: the star count
};

// Runs whole tables of s_case through the instruction runner, every row in both loops.
class SubscriptCases : public SubscriptInstructions {
public:
    void check(const std::vector<s_case>& cases) {
        for (const s_case& k : cases) {
            for (e_loop loop : both_loops) {
                fresh();
                // An empty function tests false, which is how a row asks for an undefined source.
                if (k.source) k.source(variable(0));
                for (size_t s = 0; s < k.subs.size(); ++s) k.subs[s](variable(2 + uint32_t(s)));
                if (k.value) k.value(variable(1));
                unit_->emit(k.op, operands(k.op, k.subs.size(), k.kinds));
                const std::string what = std::string(k.what) + (loop == LOOP_WITH_CELLS ? " (direct)" : " (segmented)");
                EXPECT_EQ(run(loop), k.code) << what << ": " << message_;
                if (k.code != 0) {
                    EXPECT_EQ(message_, k.message) << what;
                    // After an error the cells are not compared, so these rows say nothing about
                    // what a failed store leaves behind.
                    continue;
                }
                // Tells stores from reads by opcode number: stores start at OP_CHAIN_SET. A read
                // placed above it would be checked against the wrong cell.
                const bool store = k.op >= OP_CHAIN_SET;
                EXPECT_EQ(show(variable(store ? 0 : 1)), k.expected) << what;
            }
        }
    }
};

// A scalar subscript may count from the end, so -1 reads 40 and -6 is out of range for five
// elements. An index array is clamped instead: 4, 0, 99, -3 reads positions 4, 0, 4, 0 and gives
// 40 0 40 0.
TEST_F(SubscriptCases, Reads) {
    // A step must lead from the first bound toward the last: 4:0:-2 visits 4, 2, 0, while 0:4:-1
    // and 4:0:1 are stride errors. With * as the upper bound, 4:*:-1 is accepted and gives the
    // last element alone.
    const t_setter five = ramp({5}, 10);  // 0 10 20 30 40
    // The first subscript varies fastest, so m[i, j] holds i + 3 * j and m[1, 2] is 7. Two index
    // arrays are taken in pairs: [0, 2] with [1, 3] reads 0 + 9 / 3 = 3 and 2 + 9 = 11.
    const t_setter m34 = ramp({3, 4});
    // A !NULL subscript yields !NULL without an error and replaces what the result held.
    // Subscripts beyond the array's dimensions must be 0, so m[1, 2, 0] reads 7 and m[1, 2, 5] is
    // a range error. A trailing extent of 1 is dropped but a leading one stays: INT[3] against
    // INT[1,4].
    check({
        {"a[2]", OP_INDEX_GET, five, {i(2)}, nullptr, "INT 20"},
        {"a[-1]", OP_INDEX_GET, five, {i(-1)}, nullptr, "INT 40"},
        {"a[2.9] truncates", OP_INDEX_GET, five, {f(2.9f)}, i(5), "INT 20"},
        {"a[5]", OP_INDEX_GET, five, {i(5)}, nullptr, "", E_RANGE, "range error: "},
        {"a[-6]", OP_INDEX_GET, five, {i(-6)}, nullptr, "", E_RANGE, "range error: "},
        {"a[index array] clamps", OP_INDEX_GET, five, {longs({4, 0, 99, -3})}, nullptr, "INT[4] 40 0 40 0"},
        {"scalar[0]", OP_INDEX_GET, i(7), {i(0)}, nullptr, "INT 7"},
        {"scalar[-1]", OP_INDEX_GET, i(7), {i(-1)}, nullptr, "INT 7"},
        {"scalar[1]", OP_INDEX_GET, i(7), {i(1)}, nullptr, "", E_RANGE, "range error: "},
        {"undefined[1]", OP_INDEX_GET, nullptr, {i(1)}, nullptr, "", E_UNDEF, "undefined variable: X"},
        {"a[!NULL]", OP_INDEX_GET, five, {null_value}, i(3), "!NULL"},
        {"a[2:*]", OP_FROM_GET, five, {i(2)}, nullptr, "INT[3] 20 30 40"},
        {"a[1:3]", OP_RANGE_GET, five, {i(1), i(3)}, nullptr, "INT[3] 10 20 30"},
        {"a[1:1]", OP_RANGE_GET, five, {i(1), i(1)}, nullptr, "INT[1] 10"},
        {"a[2:1]", OP_RANGE_GET, five, {i(2), i(1)}, nullptr, "", E_RANGE, "range error: "},
        {"a[0:*:2]", OP_FROM_STEP_GET, five, {i(0), i(2)}, nullptr, "INT[3] 0 20 40"},
        {"a[0:*:0]", OP_FROM_STEP_GET, five, {i(0), i(0)}, nullptr, "", E_STRIDE,
         "array subscript stride must be >=1"},
        {"a[4:*:-1] is the last element", OP_FROM_STEP_GET, five, {i(4), i(-1)}, nullptr, "INT[1] 40"},
        {"a[4:0:-2]", OP_RANGE_STEP_GET, five, {i(4), i(0), i(-2)}, nullptr, "INT[3] 40 20 0"},
        {"a[0:4:-1]", OP_RANGE_STEP_GET, five, {i(0), i(4), i(-1)}, nullptr, "", E_STRIDE,
         "array subscript stride must be >=1"},
        {"a[4:0:1]", OP_RANGE_STEP_GET, five, {i(4), i(0), i(1)}, nullptr, "", E_STRIDE,
         "array subscript stride must be >=1"},
        {"m[*, 1] is row 1", OP_COLUMN_GET, m34, {i(1)}, nullptr, "INT[3] 3 4 5"},
        {"m[1, *] is column 1", OP_ROW_GET, m34, {i(1)}, nullptr, "INT[1,4] 1 4 7 10"},
        {"m[*, [3, 0]]", OP_COLUMN_GET, m34, {ints({3, 0})}, nullptr, "INT[3,2] 9 10 11 0 1 2"},
        {"m[1, 2]", OP_INDEX2_GET, m34, {i(1), i(2)}, nullptr, "INT 7"},
        {"m[1, 4]", OP_INDEX2_GET, m34, {i(1), i(4)}, nullptr, "", E_RANGE, "range error: "},
        {"m[[0, 2], [1, 3]] pairs", OP_INDEX2_GET, m34, {ints({0, 2}), ints({1, 3})}, nullptr, "INT[2] 3 11"},
        {"m[1, 2, 0]", OP_INDEXN_GET, m34, {i(1), i(2), i(0)}, nullptr, "INT 7"},
        {"m[1, 2, 5]", OP_INDEXN_GET, m34, {i(1), i(2), i(5)}, nullptr, "", E_RANGE, "range error: "},
        {"m[1, 2, 0, 5]", OP_INDEXN_GET, m34, {i(1), i(2), i(0), i(5)}, nullptr, "", E_RANGE, "range error: "},
        {"m[*] flattens", OP_ALL_GET, m34, {}, nullptr, "INT[12] 0 1 2 3 4 5 6 7 8 9 10 11", 0, "", {1}},
        {"c[*, *] is the first plane", OP_ALL_GET, ramp({3, 2, 2}), {}, nullptr, "INT[3,2] 0 1 2 3 4 5", 0, "",
         {2}},
        {"scalar[*]", OP_ALL_GET, i(4), {}, nullptr, "INT[1] 4", 0, "", {1}},
        {"a[[3, 1]] general", OP_SUBS_GET, five, {ints({3, 1})}, nullptr, "INT[2] 30 10", 0, "", {ITEM_VALUE}},
        {"m[*, 1:2] general", OP_SUBS_GET, m34, {i(1), i(2)}, nullptr, "INT[3,2] 3 4 5 6 7 8", 0, "",
         {ITEM_ALL, ITEM_FROM_TO}},
        {"m[*, !NULL]", OP_COLUMN_GET, m34, {null_value}, nullptr, "!NULL"},
        {"m[!NULL, 1]", OP_INDEX2_GET, m34, {null_value, i(1)}, nullptr, "!NULL"},
        {"a[1:!NULL]", OP_RANGE_GET, five, {i(1), null_value}, nullptr, "!NULL"},
        {"m[1, 2, !NULL]", OP_INDEXN_GET, m34, {i(1), i(2), null_value}, nullptr, "!NULL"},
        {"m[*, !NULL] general", OP_SUBS_GET, m34, {null_value}, nullptr, "!NULL", 0, "", {ITEM_ALL, ITEM_VALUE}},
    });
}

// An array stored at a scalar subscript fills consecutive elements from there: [5, 6] at 1 gives 1
// 5 6 4, while at 3 the second value would fall past the end and is a range error.
TEST_F(SubscriptCases, Stores) {
    // Stored values take the target's type, never the reverse: 7.9 becomes 7 in INT, -1 becomes
    // 255 in BYTE and the string 5 becomes the number 5.
    const t_setter four = ints({1, 2, 3, 4});
    // Values fill the selected places in storage order. For m[*, [0, 3]] the first three go to
    // elements 0 to 2 and the next three to 9 to 11; m[1, *] reaches elements 1, 4, 7 and 10.
    const t_setter m34 = ramp({3, 4});
    // Too few values for an index list or a range are a size mismatch, but surplus ones are
    // ignored: [7, 8, 9] into 1:2 stores 7 and 8. Repeated indices are stored in order, so 0, 0, 1
    // leaves 8 and 9. A !NULL subscript leaves the target unchanged and raises no error.
    check({
        {"x[2] = 7.9 into INT", OP_INDEX_SET, four, {i(2)}, f(7.9f), "INT[4] 1 2 7 4"},
        {"x[2] = -1 into BYTE", OP_INDEX_SET, vec<uint8_t>(BYTE, {1, 2, 3}), {i(2)}, i(-1), "BYTE[3] 1 2 255"},
        {"x[1] = [5, 6]", OP_INDEX_SET, four, {i(1)}, ints({5, 6}), "INT[4] 1 5 6 4"},
        {"x[3] = [5, 6]", OP_INDEX_SET, four, {i(3)}, ints({5, 6}), "", E_RANGE, "range error: "},
        {"x[4] = 1", OP_INDEX_SET, four, {i(4)}, i(1), "", E_RANGE, "range error: "},
        {"x[[0, 0, 1]] = [7, 8, 9]: later indices win", OP_INDEX_SET, four, {ints({0, 0, 1})}, ints({7, 8, 9}),
         "INT[4] 8 9 3 4"},
        {"x[[99]] = 1 clamps", OP_INDEX_SET, four, {ints({99})}, i(1), "INT[4] 1 2 3 1"},
        {"x[[0, 2]] = 5", OP_INDEX_SET, four, {ints({0, 2})}, i(5), "INT[4] 5 2 5 4"},
        {"x[[0, 1, 2]] = [7, 8]", OP_INDEX_SET, four, {ints({0, 1, 2})}, ints({7, 8}), "", E_SIZE, "size mismatch"},
        {"x[[1, 0]] = [7, 8, 9]: the first elements", OP_INDEX_SET, four, {ints({1, 0})}, ints({7, 8, 9}),
         "INT[4] 8 7 3 4"},
        {"x[5] = 1 on undefined", OP_INDEX_SET, nullptr, {i(5)}, i(1), "", E_UNDEF, "undefined variable: X"},
        {"x[1] = undefined", OP_INDEX_SET, four, {i(1)}, nullptr, "", E_UNDEF, "undefined variable: X"},
        {"x[!NULL] = 5", OP_INDEX_SET, four, {null_value}, i(5), "INT[4] 1 2 3 4"},
        {"scalar[0] = 2.5", OP_INDEX_SET, i(3), {i(0)}, f(2.5f), "INT 2"},
        {"x[1:2] = 0", OP_RANGE_SET, four, {i(1), i(2)}, i(0), "INT[4] 1 0 0 4"},
        {"x[1:2] = [7, 8, 9]", OP_RANGE_SET, four, {i(1), i(2)}, ints({7, 8, 9}), "INT[4] 1 7 8 4"},
        {"x[1:3] = [1, 2]", OP_RANGE_SET, four, {i(1), i(3)}, ints({1, 2}), "", E_SIZE, "size mismatch"},
        {"x[2:*] = 9", OP_FROM_SET, four, {i(2)}, i(9), "INT[4] 1 2 9 9"},
        {"x[0:*:2] = [7, 8]", OP_FROM_STEP_SET, four, {i(0), i(2)}, ints({7, 8}), "INT[4] 7 2 8 4"},
        {"x[3:0:-3] = 0", OP_RANGE_STEP_SET, four, {i(3), i(0), i(-3)}, i(0), "INT[4] 0 2 3 0"},
        {"x[0:3:0] = 0", OP_RANGE_STEP_SET, four, {i(0), i(3), i(0)}, i(0), "", E_STRIDE,
         "array subscript stride must be >=1"},
        {"x[1:2] = 'a'", OP_RANGE_SET, four, {i(1), i(2)},
         [](c_data& c) { c.set_string_cstr("5"); }, "INT[4] 1 5 5 4"},
        {"x[*] = [1, 2] on 4", OP_ALL_SET, four, {}, ints({1, 2}), "", E_SIZE, "size mismatch", {1}},
        {"x[*] = 9", OP_ALL_SET, four, {}, i(9), "INT[4] 9 9 9 9", 0, "", {1}},
        {"m[*, *] = ramp", OP_ALL_SET, m34, {}, ramp({12}, 2), "INT[3,4] 0 2 4 6 8 10 12 14 16 18 20 22", 0, "",
         {2}},
        {"m[*, 1] = 5", OP_COLUMN_SET, m34, {i(1)}, i(5), "INT[3,4] 0 1 2 5 5 5 6 7 8 9 10 11"},
        {"m[1, *] = [1, 2, 3, 4]", OP_ROW_SET, m34, {i(1)}, ints({-1, -2, -3, -4}),
         "INT[3,4] 0 -1 2 3 -2 5 6 -3 8 9 -4 11"},
        {"m[*, [0, 3]] = row values", OP_COLUMN_SET, m34, {ints({0, 3})}, ints({-1, -2, -3, -4, -5, -6}),
         "INT[3,4] -1 -2 -3 3 4 5 6 7 8 -4 -5 -6"},
        {"m[[2], *] = 0", OP_ROW_SET, m34, {ints({2})}, i(0), "INT[3,4] 0 1 0 3 4 0 6 7 0 9 10 0"},
        {"m[*, 1] = [1, 2]", OP_COLUMN_SET, m34, {i(1)}, ints({1, 2}), "", E_SIZE, "size mismatch"},
        {"m[1, 2] = 99", OP_INDEX2_SET, m34, {i(1), i(2)}, i(99), "INT[3,4] 0 1 2 3 4 5 6 99 8 9 10 11"},
        {"m[1, 2, 0] = 99", OP_INDEXN_SET, m34, {i(1), i(2), i(0)}, i(99), "INT[3,4] 0 1 2 3 4 5 6 99 8 9 10 11"},
        {"m[1, !NULL] = 5", OP_INDEX2_SET, m34, {i(1), null_value}, i(5), "INT[3,4] 0 1 2 3 4 5 6 7 8 9 10 11"},
        {"x[!NULL:2] = 0", OP_RANGE_SET, four, {null_value, i(2)}, i(0), "INT[4] 1 2 3 4"},
        {"m[*, !NULL] = 0", OP_COLUMN_SET, m34, {null_value}, i(0), "INT[3,4] 0 1 2 3 4 5 6 7 8 9 10 11"},
        {"x[[2, 0]] = [7, 8] general", OP_SUBS_SET, four, {ints({2, 0})}, ints({7, 8}), "INT[4] 8 2 7 4", 0, "",
         {ITEM_VALUE}},
        {"m[0:1, 3] = 5 general", OP_SUBS_SET, m34, {i(0), i(1), i(3)}, i(5), "INT[3,4] 0 1 2 3 4 5 6 7 8 5 5 11",
         0, "", {ITEM_FROM_TO, ITEM_VALUE}},
    });
}

// x[[2, 1, 0]] = x stores a permuted copy: the value is copied before anything is stored.
TEST_F(SubscriptInstructions, PermutedStoreOfItself) {
    for (e_loop loop : both_loops) {
        fresh();
        ints({1, 2, 3})(variable(0));
        ints({2, 1, 0})(variable(2));
        // Storing in place would read elements already overwritten: x[2] = 1 comes first, so x[0]
        // would later read that 1 and the result would be 1 2 1.
        unit_->emit(OP_INDEX_SET, {var(0), var(2), var(0)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(0)), "INT[3] 3 2 1");

        fresh();
        ints({1, 2, 3})(variable(0));
        // Written out by hand because operands() ends with variable 1, while here the value is the
        // target itself. The counts are one item, and two units for the item kind plus its cell.
        unit_->emit(OP_SUBS_SET, {var(0), int_unit(1), int_unit(2), int_unit(ITEM_VALUE), var(2), var(0)});
        // Setting the cell after the emit is fine, as the instruction holds only operand words and
        // the cells are read when it runs.
        ints({2, 1, 0})(variable(2));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(0)), "INT[3] 3 2 1");
    }
}

// x[i] = x at 0 changes nothing, elsewhere it is a range error.
TEST_F(SubscriptInstructions, StoreOfItselfAtAPosition) {
    for (e_loop loop : both_loops) {
        // Three values fit exactly at 0; at 1 the last one would land at position 3, past the end.
        for (int16_t at : {int16_t(0), int16_t(1)}) {
            fresh();
            ints({1, 2, 3})(variable(0));
            variable(2).set_int(at);
            unit_->emit(OP_INDEX_SET, {var(0), var(2), var(0)});
            EXPECT_EQ(run(loop), at == 0 ? 0 : int32_t(E_RANGE)) << at;
            // Checked after the error as well, so the range test has to come before the first
            // element is stored.
            EXPECT_EQ(show(variable(0)), "INT[3] 1 2 3");
        }
    }
}

// Temporaries are consumed: the source and subscripts of a read, the value of a store.
TEST_F(SubscriptInstructions, TemporariesAreConsumed) {
    for (e_loop loop : both_loops) {
        fresh();
        ramp({5})(temp(0));
        temp(1).set_int(3);
        unit_->emit(OP_INDEX_GET, {tmp(0), tmp(1), var(1)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(1)), "INT 3");
        EXPECT_FALSE(temp(0).is_defined());
        EXPECT_FALSE(temp(1).is_defined());

        fresh();
        ints({1, 2, 3, 4})(variable(0));
        temp(0).set_int(1);
        ints({8, 9})(temp(1));
        // The upper bound is literal 0 of the unit; its value is set on the next line and must be
        // there before run().
        unit_->emit(OP_RANGE_SET, {var(0), tmp(0), operand_unit(SEG_LITERALS, 0), tmp(1)});
        unit_->cells[0].set_int(2);
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(0)), "INT[4] 1 8 9 4");
        // The store consumes its subscript temporary as well as the value.
        EXPECT_FALSE(temp(0).is_defined());
        EXPECT_FALSE(temp(1).is_defined());
    }
}

// A result that is also the source or a subscript is built aside.
TEST_F(SubscriptInstructions, ResultThatIsAnOperand) {
    for (e_loop loop : both_loops) {
        fresh();
        ramp({5}, 10)(variable(0));
        // x = x[1:2] shrinks five elements to two, so the source must stay readable until the
        // result is complete.
        unit_->emit(OP_RANGE_GET, {var(0), operand_unit(SEG_LITERALS, 0), var(2), var(0)});
        unit_->cells[0].set_int(1);
        variable(2).set_int(2);
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(0)), "INT[2] 10 20");

        fresh();
        ramp({5}, 10)(variable(0));
        longs({4, 1})(variable(2));
        // Here the result lands in the index array, so both indices, 4 and 1, must be used before
        // that cell is replaced. Its type changes as well, from LONG to INT.
        unit_->emit(OP_INDEX_GET, {var(0), var(2), var(2)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(show(variable(2)), "INT[2] 40 10");
    }
}

// Stores need a variable target; read-only system variables refuse them.
TEST_F(SubscriptInstructions, StoreTargets) {
    for (e_loop loop : both_loops) {
        fresh();
        ints({1, 2})(temp(0));
        variable(2).set_int(0);
        variable(1).set_int(5);
        // The subscript is in range and the value is defined, so the temporary target alone causes
        // the error.
        unit_->emit(OP_INDEX_SET, {tmp(0), var(2), var(1)});
        EXPECT_EQ(run(loop), E_INVLHS);
        EXPECT_EQ(message_, "invalid LHS");

        fresh();
        ints({1, 2})(variable(0));
        variable(0).set_storage_kind(STORAGE_SYSVAR);
        // The flag makes the cell read-only and the storage kind marks it as a system variable;
        // together they must lead to E_FIXVAL in the general store too.
        variable(0).flags |= c_data::FIXVAL;
        variable(2).set_int(0);
        variable(1).set_int(5);
        unit_->emit(OP_SUBS_SET, {var(0), int_unit(1), int_unit(2), int_unit(ITEM_VALUE), var(2), var(1)});
        EXPECT_EQ(run(loop), E_FIXVAL);
        // Turns the cell back into an ordinary local before it is shown and before its unit is
        // destroyed.
        variable(0).flags &= ~c_data::FIXVAL;
        variable(0).set_storage_kind(STORAGE_LOCAL);
        EXPECT_EQ(show(variable(0)), "INT[2] 1 2");
    }
}

// A boolean array stays boolean: stored values become truth bytes.
TEST_F(SubscriptInstructions, BooleanTargetStoresTruth) {
    for (e_loop loop : both_loops) {
        fresh();
        variable(0).make_vector_typed(BYTE, c_data::SUBKIND_BOOLEAN, nullptr, 3, false);
        variable(2).set_int(1);
        // A plain BYTE array would hold 5 afterwards; a boolean one must hold 1, and the untouched
        // elements stay 0.
        variable(1).set_int(5);
        unit_->emit(OP_INDEX_SET, {var(0), var(2), var(1)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_TRUE(variable(0).is_boolean());
        EXPECT_EQ(show(variable(0)), "BYTE[3] 0 1 0");
    }
}

}  // namespace
}  // namespace tl::test

// ---- compiled statements ----
#include "compiled_main_test.h"

namespace tl::test {
namespace {

using CompiledSubscripts = CompiledMainTest;

// The same reads and stores, now written as source text, so the choice of instruction is left to
// the compiler. Each text runs in one go and then a single variable is inspected.
TEST_F(CompiledSubscripts, ReadsAndStores) {
    // Variables are looked up in upper case although the text uses lower case. [0:40:10] builds 0
    // 10 20 30 40, and [3:1:-2] builds the indices 3 and 1, which pick 30 and 10.
    const struct {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"a = [0:40:10] & b = a[2]", "B", "INT 20"},
        {"a = [0:40:10] & b = a[-1]", "B", "INT 40"},
        {"a = [0:40:10] & b = a[1:3]", "B", "INT[3] 10 20 30"},
        {"a = [0:40:10] & b = a[4:0:-2]", "B", "INT[3] 40 20 0"},
        {"a = [0:40:10] & i = [3:1:-2] & b = a[i]", "B", "INT[2] 30 10"},
        {"a = [1:4] & a[2] = 9", "A", "INT[4] 1 2 9 4"},
        {"a = [1:4] & a[1:2] = 0", "A", "INT[4] 1 0 0 4"},
        {"a = [1:3] & i = [2:0:-1] & a[i] = a", "A", "INT[3] 3 2 1"},
        {"a = [1:4] & a[*] = 7", "A", "INT[4] 7 7 7 7"},
    };
    for (const auto& k : cases) {
        // A result of 1 means the text ran through; a statement that stops with an error gives 0,
        // as in the next test.
        EXPECT_EQ(run(k.text), 1) << k.text;
        c_data* v = code->variable(k.name);
        // Stops the test if the variable is missing, because the next line dereferences it.
        ASSERT_NE(v, nullptr) << k.text;
        EXPECT_EQ(show(*v), k.expected) << k.text;
    }
}

TEST_F(CompiledSubscripts, OutOfRangeReports) {
    // [1:5] has five elements at positions 0 to 4, so 5 is the first position out of range.
    EXPECT_EQ(run("a = [1:5] & b = a[5]"), 0);
    ASSERT_FALSE(captured_lines().empty());
    // The report ends with the variable's name, whereas the range errors of the hand-built code
    // above end with an empty one.
    EXPECT_EQ(captured_lines()[0], "% Error: range error: A");
}

}  // namespace
}  // namespace tl::test
