/*
 * Answers operators, truth, size, PRINT, HELP and implied print for values that hold a LIST or
 * HASH. Control arrives either through the four hooks set by install_container_overloads or
 * through the _OVERLOAD* routines, and both lead to the same *_answer functions. Those for
 * operators return 0 once result is written and 1 when they have no answer; binary_method then
 * runs the plain operator. Element comparisons go through values_equal_deep, which treats a failed
 * comparison as unequal. The implied-print writers share a file-level stack of open containers,
 * which ends cycles and limits nesting.
 */
#include "objects/container_operators.h"

#include "convert/number_to_text.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/file_unit.h"
#include "io/free_format.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_routines.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "objects/overload_hooks.h"
#include "ops/bin_op_driver.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

namespace {

using routine_args::follow;

// Follows one reference level only; a reference cell without a target comes back as itself, so the
// result is a usable cell either way.
c_data& followed(c_data& v) { return v.is_ref() && v.target ? *v.target : v; }

c_machine* machine_or_global(c_machine* m) { return m ? m : global_machine; }

// The family of an object's class, whether or not its storage exists: NATIVE_LIST, NATIVE_HASH
// or NATIVE_NONE.
int32_t family_of(c_data& value_in) {
    c_data& value = followed(value_in);
    // The order of the tests matters: global_heap is checked before it is used, and holds_object
    // must accept the handle before its slot picks a heap cell. A reference to no held object thus
    // answers NATIVE_NONE.
    if (!value.is_scalar() || value.type() != OBJREF || !global_heap) return NATIVE_NONE;
    if (!global_heap->holds_object(value.value.handle)) return NATIVE_NONE;
    int32_t kind = NATIVE_NONE;
    // Called for its kind output alone; the returned field is ignored, so an object whose storage
    // is not there yet still reports its family.
    native_field_of_instance(global_heap->cell(value.value.handle.slot), kind);
    return kind;
}

// The storage of a family member; E_NULLOBJ (or E_NOTINIT) when it has none.
c_list& list_storage(c_data& value) { return *static_cast<c_list*>(list_self(followed(value), false)); }
c_hash& hash_storage(c_data& value) { return *static_cast<c_hash*>(hash_self(followed(value), false)); }

// A string-sink unit that never breaks lines.
struct s_text_sink {
    file_unit unit;
    s_text_sink() {
        unit_init(unit);
        unit_open_string(unit, nullptr, UK_STRING_WRITE);
        unit.width = -1;
        unit.wrap_width = -1;
    }
    ~s_text_sink() { unit_destroy(unit); }
    // Copying is barred because both copies would destroy the same unit. The destructor also runs
    // when a writer raises, so callers need no cleanup of their own.
    s_text_sink(const s_text_sink&) = delete;
    s_text_sink& operator=(const s_text_sink&) = delete;
    // The length comes from strlen, so text that may hold a zero byte has to use the overload
    // taking a count.
    void put(const char* text) { unit_write_text(unit, text, std::strlen(text), true); }
    void put(const char* text, uint32_t n) { unit_write_text(unit, text, n, true); }
};

// Releases its string at the end of the scope, also when an error passes through. Two copies would
// both release it, hence no copying.
struct s_owned_string {
    c_string<32> s{};
    s_owned_string() = default;
    s_owned_string(const s_owned_string&) = delete;
    s_owned_string& operator=(const s_owned_string&) = delete;
    ~s_owned_string() { s.release(); }
};

// A new LIST object into result (aside first: result may be an operand), filled by fill(list).
template <typename Fill>
void new_list(c_data& result, Fill fill) {
    s_scoped_cell object;
    make_list(object.cell, fill);
    // Only here is result touched. fill may still be reading an operand that lives in that cell,
    // and a failing fill leaves it as it was.
    result.move(object.cell);
}

// A new HASH object (kind 0) into result, filled by fill(table).
template <typename Fill>
void new_hash(c_data& result, Fill fill) {
    c_hash* made = c_hash::create_unregistered();
    try {
        fill(*made);
    } catch (...) {
        // Until new_hash_object takes the table over nothing else refers to it, so a failing fill
        // has it destroyed here before the error travels on.
        c_hash::destroy(made);
        throw;
    }
    s_scoped_cell object;
    new_hash_object(made, object.cell);
    result.move(object.cell);
}

}  // namespace

// Writes through the unwrapped sink, so a long value stays on its line. Unlike print_text it does
// not first ask an object's class for a HELP description.
std::string print_form_text(c_data& value) {
    s_text_sink sink;
    c_data* one = &value;
    unit_print_formatted(sink.unit, 1, &one, nullptr);
    return unit_string_text(sink.unit);
}

namespace {

// ---- LIST ------------------------------------------------------------------------------------------

void byte_vector(c_data& result, const std::vector<uint8_t>& bits) {
    // bits has at least one entry when it comes from list_compare, which answers empty lists with
    // a scalar byte beforehand. The vector is built aside because result may be an operand.
    s_scoped_cell out;
    out.cell.make_vector(BYTE, int64_t(bits.size()), false);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bits.empty()) std::memcpy(out.cell.address(), bits.data(), bits.size());
    result.move(out.cell);
}

// EQ (negate false) and NE (negate true) of LIST operands.
int list_compare(c_machine* m, c_data& left, c_data& right, c_data& result, bool negate) {
    // With no LIST on either side the 1 hands the operation back. Otherwise the answer is a byte
    // vector, or a scalar byte as soon as an empty list takes part.
    const bool left_list = family_of(left) == NATIVE_LIST, right_list = family_of(right) == NATIVE_LIST;
    if (!left_list && !right_list) return 1;
    std::vector<uint8_t> bits;
    if (left_list && right_list) {
        c_list& a = list_storage(left);
        c_list& b = list_storage(right);
        // Two empty lists give EQ 1 and NE 0; one empty list against a filled one gives EQ 0 and
        // NE 1.
        if (a.count == 0 || b.count == 0) {
            const bool both = a.count == 0 && b.count == 0;
            result.set_byte((both != negate) ? 1 : 0);
            return 0;
        }
        // The shorter list sets the length of the answer: 3 elements against 5 compare the first
        // three pairs and give 3 bytes.
        const int64_t n = a.count < b.count ? a.count : b.count;
        // Comparing the two bools with != acts as exclusive or: an equal pair gives 1 for EQ
        // (negate false) and 0 for NE (negate true).
        for (int64_t i = 0; i < n; ++i)
            bits.push_back(values_equal_deep(m, a.element_value(i), b.element_value(i)) != negate ? 1 : 0);
        byte_vector(result, bits);
        return 0;
    }
    // One LIST against some other value: each element is compared with that whole value, so the
    // side the list stood on no longer matters.
    c_list& l = list_storage(left_list ? left : right);
    s_compared_value other(left_list ? right : left);
    // An empty list equals no other kind of value, !NULL included: EQ answers 0 and NE 1.
    if (l.count == 0) {
        result.set_byte(negate ? 1 : 0);
        return 0;
    }
    for (int64_t i = 0; i < l.count; ++i)
        bits.push_back(values_equal_deep(m, l.element_value(i), *other.cell) != negate ? 1 : 0);
    byte_vector(result, bits);
    return 0;
}

// The address of result picks the path: the left operand's cell means append in place, the right
// operand's means insert in front, anything else means a new list. The in-place paths change the
// storage itself, so other references to that LIST object see the added elements too.
int list_plus(c_data& left, c_data& right, c_data& result) {
    if (family_of(left) != NATIVE_LIST || family_of(right) != NATIVE_LIST) return 1;
    c_list& a = list_storage(left);
    c_list& b = list_storage(right);
    if (&result == &left) {
        // In place, also when the result is both operands (l += l): copies of the elements the
        // right list held when the operation began.
        const int64_t n = b.count;
        // The bound has to be the saved n. For l += l with [1, 2], n stays 2 and the list ends as
        // [1, 2, 1, 2]; a test against b.count would move on with each append and never be
        // reached.
        for (int64_t i = 0; i < n; ++i) a.append(b.element_value(i), 0);
        return 0;
    }
    if (&result == &right && &result != &left) {
        // Copied out first: a and b may be one list, which the insertions shift.
        std::vector<s_scoped_cell> copies(size_t(a.count));
        for (int64_t i = 0; i < a.count; ++i) a.get_element(i, copies[size_t(i)].cell);
        // Inserting copy i at position i keeps the left order: [1, 2] put before [3] gives [1, 3],
        // then [1, 2, 3]. The copies are not needed afterwards, so LIST_NO_COPY lets them be moved
        // in.
        for (size_t i = 0; i < copies.size(); ++i) b.insert(copies[i].cell, int64_t(i), LIST_NO_COPY);
        return 0;
    }
    new_list(result, [&](c_list& made) {
        for (int64_t i = 0; i < a.count; ++i) made.append(a.element_value(i), 0);
        for (int64_t i = 0; i < b.count; ++i) made.append(b.element_value(i), 0);
    });
    return 0;
}

// The count as a one-element vector, LONG up to 2147483646 and LONG64 from 2147483647 on, although
// that value would still fit an int32_t.
void count_vector(c_data& result, int64_t n) {
    s_scoped_cell out;
    if (n > 2147483646) {
        out.cell.make_vector(LONG64, 1, false);
        std::memcpy(out.cell.address(), &n, sizeof n);
    } else {
        const int32_t v = int32_t(n);
        out.cell.make_vector(LONG, 1, false);
        std::memcpy(out.cell.address(), &v, sizeof v);
    }
    result.move(out.cell);
}

// The PRINT text of one contained value: an object through its HELP description (leading blanks
// dropped) when its class gives one, anything else as PRINT writes it.
void print_text(c_machine* m, c_data& value, c_string<32>& out) {
    // Without a machine the HELP hook cannot be called, so an object then takes the PRINT form
    // below like any other value.
    if (m && value.is_scalar() && value.type() == OBJREF) {
        s_scoped_cell name, said;
        name.cell.set_empty_string();
        // A nonzero return means the class gave no description, and control drops to the PRINT
        // form.
        if (overload_hook_help(*m, value, name.cell, said.cell) == 0) {
            c_data& text = followed(said.cell);
            if (!text.is_defined() || text.type() != STRING) raise_error(E_STRING);
            const auto* parts = static_cast<const c_string<32>*>(text.address());
            out.clear();
            // An array answer is joined without separators: the parts "ab" and "cd" become "abcd".
            // Leading blanks are trimmed after the joining, so only those before the whole text
            // go.
            for (int64_t k = 0; k < text.n_elements(); ++k) out.append(parts[k].text(), parts[k].length());
            out.trim_leading(false);
            return;
        }
    }
    s_text_sink sink;
    c_data* one = &value;
    unit_print_formatted(sink.unit, 1, &one, nullptr);
    out.assign_text(unit_string_text(sink.unit));
}

// Gives one string per element: an empty string for an empty list, a vector of 1 for a single
// element, and a 1 by n array for more, so 3 elements have extents {1, 3}.
void list_print(c_machine* m, c_data& self, c_data& result) {
    c_list& l = list_storage(self);
    const int64_t n = l.count;
    if (n == 0) {
        result.set_empty_string();
        return;
    }
    s_scoped_cell out;
    if (n == 1) {
        out.cell.make_vector(STRING, 1, false);
    } else {
        const int64_t extents[2] = {1, n};
        out.cell.make_array_extents(STRING, 2, extents, false);
    }
    auto* texts = static_cast<c_string<32>*>(out.cell.address());
    // Taken before the first element is written, since print_text may run a class method that
    // alters this list while texts are being filled.
    const uint64_t changes = l.changes;
    for (int64_t i = 0; i < n; ++i) {
        // A class's HELP method may change the list under the walk.
        if (l.changes != changes || l.count != n) raise_error(E_CHANGED);
        // Tells an empty handle (E_NULLPTR) from one whose heap variable is gone, which
        // element_value reports as E_INVPTR.
        if (l.slot_at(i).id == 0) raise_error(E_NULLPTR);
        print_text(m, l.element_value(i), texts[i]);
    }
    // The test in the loop runs before each element, so a change made while the last one was
    // written shows up only here.
    if (l.changes != changes) raise_error(E_CHANGED);
    result.move(out.cell);
}

// ---- HASH ------------------------------------------------------------------------------------------

int hash_compare(c_machine* m, c_data& left, c_data& right, c_data& result, bool negate) {
    // Only a HASH on the left is answered, and the answer is a LIST of keys rather than bytes.
    // With {1: x, 2: y} against {2: y, 3: z}, EQ gives [2] and NE gives [1, 3].
    if (family_of(left) != NATIVE_HASH) return 1;
    c_hash& a = hash_storage(left);
    if (family_of(right) == NATIVE_HASH) {
        c_hash& b = hash_storage(right);
        new_list(result, [&](c_list& keys) {
            for (s_hash_node* n = a.first_node(); n; n = n->order_next) {
                // A key that b cannot look up at all counts as missing from b instead of ending
                // the comparison with an error.
                c_data* other = find_key_quietly(b, n->key);
                const bool equal = other && values_equal_deep(m, n->value, *other);
                if (equal != negate) keys.append(n->key, 0);
            }
            // A key held by b alone is never an equal entry, so EQ is complete here. NE goes on to
            // add those keys after the ones from a.
            if (!negate) return;
            for (s_hash_node* n = b.first_node(); n; n = n->order_next)
                if (!find_key_quietly(a, n->key)) keys.append(n->key, 0);
        });
        return 0;
    }
    // Against anything but a HASH each stored value is compared with the whole operand, and the
    // keys whose value matches (EQ) or differs (NE) are collected.
    s_compared_value other(right);
    new_list(result, [&](c_list& keys) {
        for (s_hash_node* n = a.first_node(); n; n = n->order_next)
            if (values_equal_deep(m, n->value, *other.cell) != negate) keys.append(n->key, 0);
    });
    return 0;
}

bool is_structure(c_data& v) { return v.type() == STRUCT && v.is_defined(); }

// Operands are followed first, so the aliasing tests below compare the cells that hold the
// objects, not references to them. Two hashes, or a hash and a structure in either order, are
// answered; other pairs return 1 with result untouched.
int hash_plus(c_data& left_in, c_data& right_in, c_data& result) {
    c_data& left = followed(left_in);
    c_data& right = followed(right_in);
    const bool left_hash = family_of(left) == NATIVE_HASH, right_hash = family_of(right) == NATIVE_HASH;
    if (left_hash && right_hash) {
        c_hash& a = hash_storage(left);
        c_hash& b = hash_storage(right);
        if (&result == &left) {
            // h += h leaves the table as it is.
            if (&a != &b) a.copy_entries(b);
            return 0;
        }
        if (&result == &right && &result != &left) {
            // Both operands are one table, so the sum is what it already holds.
            if (&a == &b) return 0;
            // Built aside in the right table's kind, so a key it cannot hold fails before it changes.
            c_hash* merged = c_hash::create_unregistered();
            try {
                merged->kind = b.kind;
                merged->copy_entries(a);
                merged->copy_entries(b);
                // b is emptied only once merged is complete, and refilled rather than replaced so
                // that other references to the object keep seeing the same table.
                b.clear();
                b.copy_entries(*merged);
            } catch (...) {
                c_hash::destroy(merged);
                throw;
            }
            // No object takes merged over, so it has to be destroyed on this path as well as in
            // the handler.
            c_hash::destroy(merged);
            return 0;
        }
        // The left entries go in before the right ones, and that order matters for a key both
        // tables hold.
        new_hash(result, [&](c_hash& made) {
            made.copy_entries(a);
            made.copy_entries(b);
        });
        return 0;
    }
    // A structure operand has no in-place path: even when result is the left hash's cell, it ends
    // up naming a new object, and other references keep the old table unchanged.
    if (left_hash && is_structure(right)) {
        c_hash& a = hash_storage(left);
        new_hash(result, [&](c_hash& made) {
            made.copy_entries(a);
            made.init_from_struct(right, false, false, false);
        });
        return 0;
    }
    // The mirror case: the structure's entries go in first, so operand order is kept here too.
    if (is_structure(left) && right_hash) {
        c_hash& b = hash_storage(right);
        new_hash(result, [&](c_hash& made) {
            made.init_from_struct(left, false, false, false);
            made.copy_entries(b);
        });
        return 0;
    }
    return 1;
}

// Writes one string with a "key: value" entry per line, unlike list_print, which gives a string
// per element.
void hash_print(c_machine* m, c_data& self, c_data& result) {
    c_hash& h = hash_storage(self);
    s_text_sink sink;
    s_owned_string described;
    for (s_hash_node* n = h.first_node(); n; n = n->order_next) {
        // The break is written before each entry except the first, so the text does not end with
        // an empty line.
        if (n != h.first_node()) unit_newline(sink.unit);
        c_data* key = &n->key;
        unit_print_formatted(sink.unit, 1, &key, nullptr);
        sink.put(": ");
        c_data& value = n->value;
        // Contained objects go through print_text, so a class's HELP description is used when it
        // has one. A structure is only hinted at with a fixed text, and its fields are not
        // written.
        if (value.is_scalar() && value.type() == OBJREF) {
            print_text(m, value, described.s);
            unit_write_text(sink.unit, described.s.text(), described.s.length(), false);
        } else if (value.type() == STRUCT && value.is_defined()) {
            sink.put("{ ...");
        } else {
            c_data* one = &value;
            unit_print_formatted(sink.unit, 1, &one, nullptr);
        }
    }
    result.set_string_text(unit_string_text(sink.unit));
}

}  // namespace

// The callers compare one value with many elements, and the operator behind values_equal_deep
// consumes temporaries. A temporary is therefore moved into local for the whole walk; any other
// value is used where it stands, without a copy.
s_compared_value::s_compared_value(c_data& value) : cell(&followed(value)) {
    if (cell->is_temp()) {
        local.cell.move(*cell);
        cell = &local.cell;
    }
}

// Null stands both for a key that is absent and for one whose lookup raised. Any c_error ends
// here, so use it only where both cases mean "not found".
c_data* find_key_quietly(c_hash& h, c_data& key) {
    try {
        return h.find(key);
    } catch (const c_error&) {
        return nullptr;
    }
}

// ---- deep equality -----------------------------------------------------------------------------------

bool values_equal_deep(c_machine* machine, c_data& a_in, c_data& b_in) {
    c_data& a = followed(a_in);
    c_data& b = followed(b_in);
    // !NULL equals only !NULL, which is settled before the operator gets to see either value.
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    // Different element counts are unequal without running the operator: 3 values against 4 stop
    // here.
    if (a.n_elements() != b.n_elements()) return false;
    s_scoped_cell out;
    try {
        bin_op(op_context(machine_or_global(machine)), OPID_EQ, a, b, out.cell, 1);
    } catch (const c_error&) {
        // Values the operator cannot compare are unequal, not an error, so a list of mixed types
        // can be searched or compared to the end.
        return false;
    }
    const c_data& r = followed(out.cell);
    if (!r.is_defined()) return false;
    const auto* bytes = static_cast<const uint8_t*>(r.address());
    const int64_t size = type_size(r.type());
    // EQ may answer with an array, and each of its elements must be true. [1, 2, 3] against [1, 2,
    // 4] gives 1, 1, 0 and fails at k = 2.
    for (int64_t k = 0; k < r.n_elements(); ++k)
        if (!element_is_true(r.type(), bytes + k * size)) return false;
    return true;
}

// ---- the answers -------------------------------------------------------------------------------------

int list_binary_answer(c_machine* m, int32_t slot, c_data& left, c_data& right, c_data& result) {
    switch (slot) {
    case OVERLOAD_PLUS: return list_plus(left, right, result);
    case OVERLOAD_EQ: return list_compare(m, left, right, result, false);
    case OVERLOAD_NE: return list_compare(m, left, right, result, true);
    default: return 1;
    }
}

int hash_binary_answer(c_machine* m, int32_t slot, c_data& left, c_data& right, c_data& result) {
    switch (slot) {
    case OVERLOAD_PLUS: return hash_plus(left, right, result);
    case OVERLOAD_EQ: return hash_compare(m, left, right, result, false);
    case OVERLOAD_NE: return hash_compare(m, left, right, result, true);
    default: return 1;
    }
}

// Each case reads the list before it writes result, so result may be the operand's own cell. For
// an empty list ~ gives byte 1, the truth test long 0 and the size 0.
int list_unary_answer(c_machine* m, int32_t slot, c_data& self, c_data& result) {
    switch (slot) {
    case OVERLOAD_TILDE: result.set_byte(list_storage(self).count == 0 ? 1 : 0); return 0;
    case OVERLOAD_ISTRUE: result.set_long(list_storage(self).count != 0 ? 1 : 0); return 0;
    case OVERLOAD_SIZE: count_vector(result, list_storage(self).count); return 0;
    case OVERLOAD_PRINT: list_print(m, self, result); return 0;
    default: return 1;
    }
}

int hash_unary_answer(c_machine* m, int32_t slot, c_data& self_in, c_data& result) {
    c_data& self = followed(self_in);
    // The answer is built aside because result may be the cell self refers to, which the answer
    // functions still read. An unknown slot leaves result alone.
    s_scoped_cell answer;
    switch (slot) {
    case OVERLOAD_TILDE: hash_not_answer(self, answer.cell); break;
    case OVERLOAD_ISTRUE: hash_truth_answer(self, answer.cell); break;
    case OVERLOAD_SIZE: hash_size_answer(self, answer.cell); break;
    case OVERLOAD_PRINT: hash_print(m, self, answer.cell); break;
    default: return 1;
    }
    result.move(answer.cell);
    return 0;
}

void container_help_answer(c_data& self_in, c_data& name_in, c_data& result) {
    c_data& self = followed(self_in);
    c_data& name = followed(name_in);
    // Whatever is not a LIST is taken for a HASH here, so callers must pass a member of one of the
    // two families.
    const int64_t count = family_of(self) == NATIVE_LIST ? list_storage(self).count : hash_storage(self).entry_count;
    std::string text;
    if (name.is_scalar() && name.type() == STRING) {
        const c_string<32>& given = *name.string_object();
        text.assign(given.text(), given.length());
    }
    // Short names are padded to 15 characters and longer ones kept whole; one more blank follows
    // either way. The name "L" thus gives 15 blanks before the class name, then for example "
    // <ID=7  NELEMENTS=3>". A name that is not a scalar string leaves the field blank.
    if (text.size() < 15) text.resize(15, ' ');
    text += ' ';
    if (c_struct_desc* cls = global_heap->object_class(self.value.handle))
        text.append(cls->name_text().text(), cls->name_text().length());
    text += "  <ID=" + std::to_string(self.value.handle.id) + "  NELEMENTS=" + std::to_string(count) + ">";
    result.set_string(text.data(), uint32_t(text.size()));
}

namespace {

// Containers whose implied-print answer is being written, outermost first. Each nested level
// costs about 3.5 KB of native stack (the writer's walk and two string-sink units), and the text
// grows with the square of the depth (its indentation) and the time with the cube: 500 levels
// use under 2 MB of the usual 8 MB main stack, leaving room for the callers, and print in well
// under a second.
std::vector<const void*> implied_print_open;
constexpr size_t implied_print_depth_limit = 500;

// Marks a container as open for the length of a scope. Levels nest strictly, so pop_back removes
// its own entry, and it does so when a writer raises too; an entry left behind would make a later
// print of that container look like a cycle.
struct s_implied_print_level {
    explicit s_implied_print_level(const void* storage) { implied_print_open.push_back(storage); }
    ~s_implied_print_level() { implied_print_open.pop_back(); }
    s_implied_print_level(const s_implied_print_level&) = delete;
    s_implied_print_level& operator=(const s_implied_print_level&) = delete;
};

// A container already being written (it holds itself), or nested past the limit, answers with the
// text PRINT gives a nested container, so the writer neither loops nor runs out of stack. JSON
// text has no such form: there it is an error.
bool implied_print_short_answer(c_data& self, const void* storage, c_data& result, int32_t flags) {
    // Storage addresses are compared, so a second reference to the same container is recognised.
    // Only open containers are searched: a list occurring twice side by side is written in full
    // both times.
    const bool again =
        std::find(implied_print_open.begin(), implied_print_open.end(), storage) != implied_print_open.end();
    // With 499 containers open one more may start; with 500 open the next gets the short answer.
    if (!again && implied_print_open.size() < implied_print_depth_limit) return false;
    if (flags & TEXT_JSON)
        raise_error_text(E_FAILED, again ? "a container holds itself" : "containers nested too deeply");
    s_owned_string text;
    print_text(global_machine, self, text.s);
    result.set_string(text.s.text(), text.s.length());
    return true;
}

}  // namespace

void list_implied_print_answer(c_data& self, c_data& result, int32_t flags) {
    c_list& l = list_storage(self);
    // This has to come before the level is opened, or the container would find itself on the stack
    // and answer with the short text.
    if (implied_print_short_answer(self, &l, result, flags)) return;
    s_implied_print_level level(&l);
    s_text_sink sink;
    sink.put("[");
    unit_newline(sink.unit);
    for (int64_t i = 0; i < l.count; ++i) {
        // Set for each element but the last: of 3 elements the first two ask for a comma.
        const int32_t more = i + 1 < l.count ? TEXT_COMMA : 0;
        value_to_text(sink.unit, l.element_value(i), 1, flags | TEXT_END_LINE | more);
    }
    sink.put("]");
    unit_newline(sink.unit);
    s_scoped_cell lines;
    unit_string_lines(sink.unit, lines.cell);
    result.move(lines.cell);
}

void hash_implied_print_answer(c_data& self, c_data& result, int32_t flags) {
    c_hash& h = hash_storage(self);
    if (implied_print_short_answer(self, &h, result, flags)) return;
    s_implied_print_level level(&h);
    // JSON text is written without the line breaks, the four-blank indentation and the blank after
    // the colon that the plain form has.
    const bool lines_apart = (flags & TEXT_JSON) == 0;
    s_text_sink sink;
    sink.put("{");
    if (lines_apart) unit_newline(sink.unit);
    for (s_hash_node* n = h.first_node(); n; n = n->order_next) {
        if (lines_apart) unit_write_blanks(sink.unit, 4);
        if (n->key.type() == STRING) {
            const c_string<32>& k = *n->key.string_object();
            sink.put("\"");
            unit_write_text(sink.unit, k.text(), k.length(), false);
            sink.put("\"");
        } else {
            c_string<96> k = scalar_to_text(n->key.type(), n->key.address());
            sink.put(k.text(), k.length());
            // s_owned_string only holds a c_string<32>, so this wider string is released by hand
            // on each pass.
            k.release();
        }
        sink.put(lines_apart ? ": " : ":");
        const int32_t more = n->order_next ? TEXT_COMMA : 0;
        // The value follows its key on a line already begun, which is where these flags differ
        // from the list's: TEXT_CONTINUE is added.
        value_to_text(sink.unit, n->value, 1, flags | TEXT_END_LINE | TEXT_CONTINUE | more);
    }
    sink.put("}");
    if (lines_apart) unit_newline(sink.unit);
    s_scoped_cell lines;
    unit_string_lines(sink.unit, lines.cell);
    result.move(lines.cell);
}

// ---- the hooks' entry points ---------------------------------------------------------------------------

namespace {

// Which family's built-in method the hook found: LIST's or HASH's.
bool found_list_method(c_machine& m, int32_t slot, int32_t method) {
    // Without the first test a lookup that found nothing (0) would match a slot whose list entry
    // is 0.
    return method != 0 && method == m.list_entries[slot];
}

int native_binary(c_machine& m, int32_t slot, c_data& left, c_data& right, c_data& result) {
    // The left operand's class is asked first and the right one's only if it has no method, so a
    // plain value on the left still reaches the container on the right. A method that is not
    // LIST's counts as HASH's, which relies on the hook calling only for built-in container
    // methods.
    int32_t method = m.find_overload_method(left, slot);
    if (method == 0) method = m.find_overload_method(right, slot);
    return found_list_method(m, slot, method) ? list_binary_answer(&m, slot, left, right, result)
                                              : hash_binary_answer(&m, slot, left, right, result);
}

int native_unary(c_machine& m, int32_t slot, c_data& operand, c_data& result) {
    if (found_list_method(m, slot, m.find_overload_method(operand, slot)))
        return list_unary_answer(&m, slot, operand, result);
    return hash_unary_answer(&m, slot, operand, result);
}

int native_implied_print(c_machine& m, c_data& operand, c_data&, c_data& result, int32_t flags) {
    if (found_list_method(m, OVERLOAD_IMPLIED_PRINT, m.find_overload_method(operand, OVERLOAD_IMPLIED_PRINT)))
        list_implied_print_answer(operand, result, flags);
    else
        hash_implied_print_answer(operand, result, flags);
    return 0;
}

// One answer serves both families, since container_help_answer finds out the family itself; no
// method lookup is needed.
int native_help(c_machine&, c_data& operand, c_data& name, c_data& result) {
    container_help_answer(operand, name, result);
    return 0;
}

// ---- the _OVERLOAD* methods -----------------------------------------------------------------------------

c_machine* machine_of(c_arg& arg) { return machine_or_global(arg.machine); }

// self, left, right: the native answer, or the plain operator when the operands are not of the
// family's kind.
void binary_method(c_arg& arg, bool list, int32_t slot, int32_t op_id) {
    // The operands are arguments 1 and 2; argument 0, the object the method was called on, is not
    // read.
    c_data& left = follow(arg.args[1]);
    c_data& right = follow(arg.args[2]);
    s_scoped_cell answer;
    const int handled = list ? list_binary_answer(machine_of(arg), slot, left, right, answer.cell)
                             : hash_binary_answer(machine_of(arg), slot, left, right, answer.cell);
    if (handled != 0) {
        // Copies: the operator consumes temporaries, and these belong to the caller.
        s_scoped_cell a, b;
        a.cell.assign(left);
        b.cell.assign(right);
        bin_op(op_context(machine_of(arg)), op_id, a.cell, b.cell, answer.cell, 1);
    }
    // The caller's result is written last, so an error in the native answer or in the operator
    // leaves it as it was.
    arg.result->move(answer.cell);
}

// The answer's return value is dropped, which holds as long as callers pass only slots that both
// *_unary_answer functions handle: TILDE, ISTRUE, SIZE and PRINT.
void unary_method(c_arg& arg, bool list, int32_t slot) {
    s_scoped_cell answer;
    c_data& self = follow(arg.args[0]);
    if (list) list_unary_answer(machine_of(arg), slot, self, answer.cell);
    else hash_unary_answer(machine_of(arg), slot, self, answer.cell);
    arg.result->move(answer.cell);
}

void help_method(c_arg& arg) {
    s_scoped_cell answer;
    container_help_answer(follow(arg.args[0]), follow(arg.args[1]), answer.cell);
    arg.result->move(answer.cell);
}

// Flags of 0 ask for the plain form, so a direct method call does not produce JSON text.
void implied_print_method(c_arg& arg, bool list) {
    s_scoped_cell answer;
    if (list) list_implied_print_answer(follow(arg.args[0]), answer.cell, 0);
    else hash_implied_print_answer(follow(arg.args[0]), answer.cell, 0);
    arg.result->move(answer.cell);
}

}  // namespace

// Has to run before the hooks are used. Running it again only stores the same four pointers.
void install_container_overloads() {
    container_overloads.binary = native_binary;
    container_overloads.unary = native_unary;
    container_overloads.implied_print = native_implied_print;
    container_overloads.help = native_help;
}

// The slot chooses the native answer and the operator id the fallback. Both must name the same
// operation, or operands outside the family would get another operator's result.
void sf_list_overloadeq(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADEQ");
    binary_method(arg, true, OVERLOAD_EQ, OPID_EQ);
}
void sf_list_overloadne(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADNE");
    binary_method(arg, true, OVERLOAD_NE, OPID_NE);
}
// binary_method passes a fresh cell as result, so list_plus takes neither in-place path here, and
// both operand lists stay as they were.
void sf_list_overloadplus(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADPLUS");
    binary_method(arg, true, OVERLOAD_PLUS, OPID_ADD);
}
void sf_list_overloadtilde(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADTILDE");
    unary_method(arg, true, OVERLOAD_TILDE);
}
void sf_list_overloadistrue(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADISTRUE");
    unary_method(arg, true, OVERLOAD_ISTRUE);
}
void sf_list_overloadsize(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADSIZE");
    unary_method(arg, true, OVERLOAD_SIZE);
}
void sf_list_overloadprint(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADPRINT");
    unary_method(arg, true, OVERLOAD_PRINT);
}
void sf_list_overloadhelp(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADHELP");
    help_method(arg);
}
void sf_list_overloadimpliedprint(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADIMPLIEDPRINT");
    implied_print_method(arg, true);
}

// A HASH on the right alone is not answered by hash_compare, so such operands go to the plain EQ
// as copies.
void sf_hash_overloadeq(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADEQ");
    binary_method(arg, false, OVERLOAD_EQ, OPID_EQ);
}
void sf_hash_overloadne(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADNE");
    binary_method(arg, false, OVERLOAD_NE, OPID_NE);
}
// As with lists, the result cell is a fresh one: the sum is a new HASH and neither operand's table
// changes.
void sf_hash_overloadplus(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADPLUS");
    binary_method(arg, false, OVERLOAD_PLUS, OPID_ADD);
}
void sf_hash_overloadtilde(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADTILDE");
    unary_method(arg, false, OVERLOAD_TILDE);
}
void sf_hash_overloadistrue(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADISTRUE");
    unary_method(arg, false, OVERLOAD_ISTRUE);
}
void sf_hash_overloadsize(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADSIZE");
    unary_method(arg, false, OVERLOAD_SIZE);
}
void sf_hash_overloadprint(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADPRINT");
    unary_method(arg, false, OVERLOAD_PRINT);
}
void sf_hash_overloadhelp(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADHELP");
    help_method(arg);
}
void sf_hash_overloadimpliedprint(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADIMPLIEDPRINT");
    implied_print_method(arg, false);
}

}  // namespace tl
