/*
 * Steps numeric cells up or down, gathers and prints math conditions, and carries out compound
 * assignments and stores into system variables. Math conditions come from three places (the
 * machine's own bits, the integer division flags and the floating point environment), which are
 * read as one mask and cleared together. A check takes the mask first, then clears, then prints
 * from the copy it holds. Warnings leave through one line writer that goes to the machine's error
 * unit. Stores into system variables also keep the executor's own copies of some settings in step.
 */
#include "exec/arith_warnings.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/machine.h"
#include "ops/int_div_zero_flag.h"

#include <cfenv>
#include <cstring>
#include <string>
#include <type_traits>

namespace tl {

// ---- increments ----------------------------------------------------------------------------------

namespace {

// Steps in the unsigned twin of T, so passing the end of the range wraps instead of being signed
// overflow. With int16_t, 32767 is read as 32767, becomes 32768 and is stored back as -32768. Each
// address is read and written in turn, so one listed twice is stepped twice.
template <typename T>
void step_integers(bool up, int64_t n, void* const* at) {
    using U = std::make_unsigned_t<T>;
    for (int64_t i = 0; i < n; ++i) {
        U v;
        std::memcpy(&v, at[i], sizeof v);
        v = up ? U(v + 1u) : U(v - 1u);
        std::memcpy(at[i], &v, sizeof v);
    }
}

// Unlike the integer kernel this works through a typed pointer, so each address must be aligned
// for T. It also serves the complex types, whose imaginary part stays untouched.
template <typename T>
void step_reals(bool up, int64_t n, void* const* at) {
    for (int64_t i = 0; i < n; ++i) {
        T* v = static_cast<T*>(at[i]);
        *v = up ? *v + T(1) : *v - T(1);
    }
}

using step_kernel = void (*)(bool, int64_t, void* const*);

// By type code; null marks the types that cannot be incremented.
constexpr step_kernel step_kernels[type_table_size] = {
    step_integers<uint8_t>,  step_integers<int8_t>,  step_integers<uint16_t>, step_integers<int16_t>,
    step_integers<uint32_t>, step_integers<int32_t>, step_reals<float>,       step_reals<double>,
    step_integers<uint64_t>, step_integers<int64_t>, step_reals<float>,       step_reals<double>,
    nullptr,                 nullptr,                nullptr,                 nullptr,
    nullptr};

}  // namespace

void increment_elements(char op, int32_t type, int64_t count, void* const* addresses) {
    // A code outside the type table is ignored without an error. This test must come before the
    // table lookup, which has no bounds check of its own.
    if (type < 0 || type > UNDEFINED) return;
    if (type == UNDEFINED) raise_error(E_UNDEF);
    const step_kernel k = step_kernels[type];
    // Raised even when count is 0, because the type is judged before any element is looked at.
    if (!k) raise_error(E_NUM);
    // Complex elements change in their real part, which comes first.
    k(op == '+', count, addresses);
}

// ---- conditions ----------------------------------------------------------------------------------

namespace {

// An fe_flag of 0 means the condition has no floating point flag and is found by other means. The
// texts end in a space so that a suffix can follow directly.
struct s_condition_row {
    uint32_t bit;
    int fe_flag;
    const char* text;
};

// The order of the rows is the order in which several warnings are printed.
constexpr s_condition_row condition_rows[] = {
    {MATH_INT_DIVIDE, 0, "% Warning: integer division by zero "},
    {MATH_FLOAT_DIVIDE, FE_DIVBYZERO, "% Warning: floating point division by zero "},
    {MATH_OVERFLOW, FE_OVERFLOW, "% Warning: floating point overflow "},
    {MATH_INVALID, FE_INVALID, "% Warning: floating point invalid operation "},
};

}  // namespace

// Expects exactly one condition bit: a combination equals no row and gives the empty text.
const char* math_warning_text(uint32_t condition) {
    for (const auto& row : condition_rows)
        if (row.bit == condition) return row.text;
    return "";
}

// Only reads: the conditions stay pending until clear_math, so a second call reports them again.
// Works without a machine, too.
uint32_t read_math_conditions() {
    uint32_t found = global_machine ? global_machine->math_errors : 0;
    if (int_div_zero_flag.divide.load(std::memory_order_relaxed) || int_div_zero_flag.mod.load(std::memory_order_relaxed))
        found |= MATH_INT_DIVIDE;
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    for (const auto& row : condition_rows)
        if (row.fe_flag && (raised & row.fe_flag)) found |= row.bit;
    return found;
}

// All the sources read by read_math_conditions have to be reset here, or a condition left in one
// of them would be reported again by the next check.
void clear_math() {
    int_div_zero_flag.divide.store(0, std::memory_order_relaxed);
    int_div_zero_flag.mod.store(0, std::memory_order_relaxed);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (global_machine) global_machine->math_errors = 0;
}

uint32_t c_machine::check_math(const char* label, uint32_t mask, bool keep, bool quiet_check) {
    (void)label;  // names the calling site for debugging only
    const uint32_t found = read_math_conditions() & mask;
    if (!found) return 0;
    // Clearing is not limited to the mask. If overflow and invalid are both pending and the mask
    // names overflow alone, overflow is returned and both are dropped. When nothing in the mask is
    // pending, the return above leaves everything as it was.
    if (!keep) clear_math();
    if (!quiet_check) print_math_warnings("", found);
    return found;
}

void c_machine::print_math_warnings(const char* suffix, uint32_t conditions) {
    std::string line;
    for (const auto& row : condition_rows) {
        if (!(conditions & row.bit)) continue;
        line.assign(row.text);
        if (suffix) line.append(suffix);
        write_err_line(line.data(), line.size());
    }
}

void c_machine::write_err_line(const char* text, size_t length) { machine_hooks.write_line(err_unit, text, length); }

// While a built-in routine call is the current instruction, its name goes before the text, giving
// "% Warning: NAME: text". Without an instruction, or at another opcode, the text follows the
// prefix directly.
void c_machine::warn(const char* text) {
    std::string line("% Warning: ");
    if (ip) {
        const uint32_t op = ip->opcode();
        if (op >= OP_SYSFUNC && op <= OP_SYSPRO_BOUND) {
            const c_syscall* routine = ip[call_layout::routine_unit].pointer<const c_syscall>();
            if (routine) {
                line.append(machine_hooks.syscall_name(routine));
                line.append(": ");
            }
        }
    }
    line.append(text);
    write_err_line(line.data(), line.size());
}

// ---- compound assignment -------------------------------------------------------------------------

c_data* c_machine::compound_assign(int32_t code, c_data& target, c_data& right) {
    if (code >= 0 && code < machine_binary_entry_count) {
        // The target is passed both as the left operand and as the cell after the operands, so the
        // entry works on it in place.
        const machine_binary_entry entry = machine_hooks.binary[code];
        if (!entry) raise_error_text(E_INTERN, "operator entry");
        return entry(*this, target, right, target, 0);
    }
    if (code == compound_matrix_left || code == compound_matrix_right) {
        if (!machine_hooks.matrix_multiply) raise_error_text(E_INTERN, "matrix product");
        // T # V is the product V ## T.
        if (code == compound_matrix_left) return machine_hooks.matrix_multiply(*this, right, target, target, 0);
        return machine_hooks.matrix_multiply(*this, target, right, target, 0);
    }
    // Any other code computes nothing: the right operand itself is handed back and the target is
    // not touched.
    return &right;
}

// ---- system variables kept by the executor ---------------------------------------------------------

namespace {

const void* single_element(c_data& value) {
    check_scalar_or_one_cell(value);
    return value.address();
}

}  // namespace

// The value is checked before the name is looked at, so an undefined value or a mismatched
// structure raises an error even for names that store nothing.
void c_machine::assign_sysvar(const char* name, c_data& value_in, c_data& variable) {
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    if (!value.is_defined()) raise_error_cell(E_UNDEF, &value);
    // Kept from before the store and put back at the end, since storing a value may change the
    // flag word.
    const uint32_t top_bits = variable.flags & c_data::MISC_MASK;

    if (variable.is_defined() && variable.type() == STRUCT) {
        if (value.type() != STRUCT) raise_error_cell(E_INVTYPE, &value);
        variable.desc()->require_same(*value.desc());
    }

    if (std::strcmp(name, "!EXCEPT") == 0) {
        int16_t level = 0;
        convert_element(value.type(), single_element(value), INT, &level);
        // The level is held to 0 to 2, so -3 is stored as 0 and 7 as 2; the variable and
        // except_level receive the same clamped number.
        if (level < 0) level = 0;
        if (level > 2) level = 2;
        variable.set_int(level);
        except_level = level;
    } else if (std::strcmp(name, "!C") == 0) {
        int64_t v = 0;
        convert_element(value.type(), single_element(value), LONG64, &v);
        // Converted at 64 bits first, so that large values survive: 5 is stored as a 32-bit long,
        // 3000000000 as a 64-bit one.
        if (v >= INT32_MIN && v <= INT32_MAX)
            variable.set_long(int32_t(v));
        else
            variable.set_long64(v);
    } else if (std::strcmp(name, "!QUIET") == 0) {
        int32_t v = 0;
        convert_element(value.type(), single_element(value), LONG, &v);
        variable.set_long(v);
        quiet = v;
    } else if (std::strcmp(name, "!MAP") == 0) {
        warn("!MAP: Mapping routines not implemented, ignorig.");
        return;
    } else if (std::strcmp(name, "!NULL") == 0) {
        return;
    } else {
        const int64_t n = value.n_elements();
        // A variable of fixed size takes only a value with the same element count, whatever its
        // shape.
        if ((variable.flags & c_data::FIXSIZE) && variable.n_elements() != n) raise_error_cell_text(E_FIXSIZE, &variable, name);
        if (variable.flags & c_data::FIXVAL) raise_error_cell_text(E_FIXVAL, &variable, name);
        // With no value yet there is no type to keep, so the variable takes on that of the value.
        if (!variable.is_defined()) {
            variable.assign(value);
        } else if (variable.n_elements() == n) {
            // Same number of elements: converted into the variable's own type and storage.
            convert_elements_typed(n, value.type(), value.subkind(), value.type() == STRUCT ? value.desc() : nullptr,
                                   variable.type(), variable.subkind(),
                                   variable.type() == STRUCT ? variable.desc() : nullptr, value.address(),
                                   variable.address());
        } else {
            // The new contents are built in a separate cell and moved in only when complete, so a
            // failing conversion leaves the variable with its old value. Structures are copied as
            // they are, their descriptors having been compared above.
            c_data converted;
            try {
                if (variable.type() == STRUCT)
                    converted.assign(value);
                else
                    convert_to_type(value, variable.type(), converted);
            } catch (...) {
                converted.undef();
                throw;
            }
            variable.move(converted);
        }
    }
    variable.flags = (variable.flags & ~c_data::MISC_MASK) | top_bits;
}

}  // namespace tl
