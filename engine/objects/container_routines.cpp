/*
 * Carries out the methods of LIST, HASH, ORDEREDHASH and DICTIONARY on the c_list or c_hash
 * storage behind an object. A routine receives one argument frame: args[0] is self, the other
 * positional arguments follow, keywords are fetched by index, and a function leaves its answer in
 * arg.result. INIT builds new storage under a holder and attaches it to self as its last step,
 * CLEANUP detaches and frees it, and the methods between reach it through self_list or self_hash.
 * Bracket access goes through the subscript list that the machine owns. REMOVE has one body per
 * family for its function and procedure forms, told apart by a null result pointer.
 */
#include "objects/container_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "io/io_routine_support.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_operators.h"
#include "objects/heap.h"
#include "subscript/subscript_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tl {

// The order of these names is a contract: flag(arg, i) and keyword(arg, i) address a keyword by
// its index here. In this table 0 is extract, 1 is length and 2 is no_copy, so inserting a name
// means renumbering the calls in sf_list_init.
const char* const kw_list_init[] = {"extract", "length", "no_copy", nullptr};
const char* const kw_list_add[] = {"extract", "no_copy", nullptr};
const char* const kw_list_remove[] = {"all", nullptr};
// hash_init reads these by index as well: 0 extract, 1 fold_case, 2 lowercase, 3 no_copy.
const char* const kw_hash_init[] = {"extract", "fold_case", "lowercase", "no_copy", nullptr};
const char* const kw_hash_remove[] = {"all", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

// Passes false for uninitialised, whereas attach and cleanup pass true because they also deal with
// an object whose INIT has not completed.
c_list& self_list(c_arg& arg) { return *static_cast<c_list*>(list_self(follow(arg.args[0]), false)); }
c_hash& self_hash(c_arg& arg) { return *static_cast<c_hash*>(hash_self(follow(arg.args[0]), false)); }

// Returns the machine's one subscript list, emptied of what an earlier use left in it. It is
// shared, not a copy, so the caller has to finish with it before another bracket method asks for
// it.
c_subscript& executor_list(c_arg& arg) {
    if (!arg.machine || !arg.machine->subscript) raise_error_text(E_INTERN, "no subscript list");
    c_subscript& list = *arg.machine->subscript;
    list.reset();
    return list;
}

// Rebuilds the subscripts of a bracket method from isrange and the subscript arguments.
void build_bracket_list(c_arg& arg, c_subscript& list, int32_t is_range_at) {
    // The argument just after isrange is the first subscript and the last argument of the frame is
    // the last one. With isrange at index 3 and five arguments, subs holds the single cell
    // args[4]. The vector holds pointers to the callers' cells and lives only until this function
    // returns.
    std::vector<c_data*> subs;
    for (int32_t i = is_range_at + 1; i < arg.n_args; ++i) subs.push_back(&follow(arg.args[i]));
    list.build_from_ranges(uint32_t(subs.size()), follow(arg.args[is_range_at]), subs.data());
    list.source = &follow(arg.args[0]);
}

// Frame layout: self, isrange, then the subscripts. Three arguments are therefore the minimum,
// which is one subscript.
void bracket_read(c_arg& arg, int32_t skip_chain) {
    if (arg.n_args < 3) raise_error(E_ARGFEW);
    c_subscript& list = executor_list(arg);
    build_bracket_list(arg, list, 1);
    list.subscript_read(*arg.result, skip_chain);
}

// Frame layout: self at 0, the value to store at 2, isrange at 3 and the subscripts from 4, so a
// write with one subscript needs five arguments. The argument at index 1 is not used here.
void bracket_write(c_arg& arg, int32_t skip_chain) {
    if (arg.n_args < 5) raise_error(E_ARGFEW);
    c_subscript& list = executor_list(arg);
    build_bracket_list(arg, list, 3);
    list.subscript_write(follow(arg.args[2]), skip_chain);
}

// Where a LIST or HASH instance keeps its storage.
template <class T>
struct s_storage_slot;
// Lets attach and cleanup be written once for both storage types; each specialisation forwards to
// the accessors of its own family.
template <>
struct s_storage_slot<c_list> {
    static void* get(c_data& self, bool uninitialised) { return list_self(self, uninitialised); }
    static void set(c_data& self, c_list* storage) { list_set(self, storage); }
    static void release_holder(c_list*& holder) { list_holder_release(holder); }
};
template <>
struct s_storage_slot<c_hash> {
    static void* get(c_data& self, bool uninitialised) { return hash_self(self, uninitialised); }
    static void set(c_data& self, c_hash* storage) { hash_set(self, storage); }
    static void release_holder(c_hash*& holder) { hash_holder_release(holder); }
};

// The storage an INIT call attaches to self; one left by an earlier INIT is freed.
template <class T>
void attach(c_data& self, T*& holder) {
    using slot = s_storage_slot<T>;
    // The callers build the new storage completely before they get here, so an INIT that fails on
    // its arguments leaves the storage of an earlier INIT in place.
    if (auto* old = static_cast<T*>(slot::get(self, true))) T::destroy(old);
    slot::set(self, holder);
    holder->initialised = 1;
    // Comes last because the holder has to keep the storage until self has it; up to this point
    // the caller's catch block can still destroy it through the holder.
    slot::release_holder(holder);
}

// CLEANUP: self lets go of its storage, which is freed.
template <class T>
void cleanup(c_arg& arg) {
    using slot = s_storage_slot<T>;
    c_data& self = follow(arg.args[0]);
    auto* storage = static_cast<T*>(slot::get(self, true));
    // Self is detached before the storage is destroyed, so nothing that runs during the
    // destruction can reach half-freed storage through self.
    slot::set(self, nullptr);
    T::destroy(storage);
}

// Shared INIT body of the three table kinds. Without positional arguments after self the table
// stays empty, a single one is a structure or a set of keys without values, and two or more are
// read as key, value pairs.
void hash_init(c_arg& arg, int32_t kind) {
    c_hash* table = nullptr;
    hash_holder_create(table);
    try {
        table->kind = kind;
        const c_data* fold = keyword(arg, 1);
        // An explicit fold_case keyword decides, even when it is 0; without it a DICTIONARY folds
        // and the other kinds do not.
        table->fold_case = fold ? (keyword_is_set(fold) ? 1 : 0) : (kind == HASH_KIND_DICTIONARY ? 1 : 0);
        const bool no_copy = flag(arg, 3);
        const int32_t n = arg.n_args - 1;
        if (n == 1) {
            c_data& only = follow(arg.args[1]);
            if (only.type() == STRUCT && only.is_defined()) {
                table->init_from_struct(only, flag(arg, 0), flag(arg, 2), table->fold_case != 0);
            } else {
                // Keys given alone get !NULL as their value. The trailing 2 is the argument number
                // of the keys, counted from 1 with self as the first.
                c_data none;
                none.set_null();
                table->init_from_args(only, none, false, 2);
            }
        } else if (n >= 2) {
            // An odd count leaves a key without its value. Self plus three arguments gives n = 3
            // and raises, while n = 4 gives the pairs (args[1], args[2]) and (args[3], args[4]),
            // numbered 2 and 4.
            if (n % 2 != 0) raise_error(E_ARGMANY);
            for (int32_t i = 1; i < arg.n_args; i += 2)
                table->init_from_args(follow(arg.args[i]), follow(arg.args[i + 1]), no_copy, i + 1);
        }
        // Stays inside the try block, so an error while attaching also destroys the new table.
        attach(follow(arg.args[0]), table);
    } catch (...) {
        hash_holder_destroy(table);
        throw;
    }
    arg.result->set_long(1);
}

// A count up to 2147483647 is returned as a 32-bit LONG and a larger one as a 64-bit integer, so
// the result type depends on the size.
void set_count(c_data& result, int64_t n) {
    if (n > 2147483647) result.set_long64(n);
    else result.set_long(int32_t(n));
}

// Positions of REMOVE's index argument, normalised against the list.
std::vector<int64_t> remove_positions(c_list& l, c_data& indices) {
    if (!indices.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (!type_has(indices.type(), TYPE_CONVERTIBLE)) raise_error_arg(E_NUMSTR, 2);
    // An empty list has no valid position, so this raises before any index is converted or
    // normalised.
    if (l.count == 0) raise_error(E_SIZE);
    std::vector<int64_t> positions(size_t(indices.n_elements()));
    for (size_t k = 0; k < positions.size(); ++k) {
        c_data e;
        if (indices.is_array()) get_element(indices, int64_t(k), e);
        else e.assign(indices);
        // Every index is checked here, before list_remove takes anything out, so one bad index
        // leaves the list untouched. naming_argument ties the error to argument 2.
        positions[k] = naming_argument(2, [&] { return l.normalise(to_i8(e)); });
        e.undef();
    }
    return positions;
}

// LIST::REMOVE: result null for the procedure form.
void list_remove(c_arg& arg, c_data* result) {
    c_list& l = self_list(arg);
    const bool all = flag(arg, 0);
    if (arg.n_args < 2) {
        // The all keyword counts only when no index is given, and this branch needs at least two
        // elements. With exactly one element the code falls through to the last-element case, so
        // the function form then returns the bare value and not a LIST.
        if (all && l.count >= 2) {
            if (result) {
                make_list(*result, [&](c_list& made) {
                    for (int64_t i = 0; i < l.count; ++i) made.append(l.element_value(i), LIST_NO_COPY);
                });
            }
            l.clear();
            return;
        }
        // On an empty list the procedure form with all has nothing to do and returns quietly; the
        // other forms raise.
        if (l.count == 0) {
            if (all && !result) return;
            raise_error_number(E_INVSIZE, 0);
        }
        c_data taken;
        // The value is moved out first, because remove_at discards the element together with
        // whatever its cell still holds.
        taken.move(l.element_value(l.count - 1));
        l.remove_at(l.count - 1);
        if (result) result->move(taken);
        else taken.undef();
        return;
    }
    std::vector<int64_t> positions = remove_positions(l, follow(arg.args[1]));
    // One index, scalar or one-element array, removes one value; several give a LIST.
    if (positions.size() == 1) {
        c_data taken;
        taken.move(l.element_value(positions[0]));
        l.remove_at(positions[0]);
        if (result) result->move(taken);
        else taken.undef();
        return;
    }
    if (result) {
        make_list(*result, [&](c_list& made) {
            for (size_t k = 0; k < positions.size(); ++k) {
                bool later = false;
                // A position may be repeated. Its earlier occurrences are copied and only the last
                // one is taken without a copy, since the value must still be there for the later
                // ones. For positions 2, 5, 2 the first 2 is copied, then 5 and the second 2 are
                // taken over.
                for (size_t j = k + 1; j < positions.size(); ++j) later = later || positions[j] == positions[k];
                made.append(l.element_value(positions[k]), later ? 0 : LIST_NO_COPY);
            }
        });
    }
    // Repeats must go before the removal, or the second pass over a position would delete a
    // neighbour that had moved into it.
    std::vector<int64_t> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Runs from the highest position down, because a removal shifts only the elements behind it.
    // For 2 and 5, removing 2 first would put the element meant by 5 at position 4.
    for (size_t k = sorted.size(); k-- > 0;) l.remove_at(sorted[k]);
}

// HASH::REMOVE: result null for the procedure form.
void hash_remove(c_arg& arg, c_data* result) {
    c_hash& h = self_hash(arg);
    // With all set, a key argument is not looked at.
    if (flag(arg, 0)) {
        if (!result) {
            h.clear();
            return;
        }
        if (h.entry_count == 0) raise_error(E_SIZE);
        // The new HASH takes over the nodes, and with them the fold_case setting.
        c_hash* taken = c_hash::create_unregistered();
        taken->take_entries(h);
        taken->fold_case = h.fold_case;
        new_hash_object(taken, *result);
        return;
    }
    if (arg.n_args < 2) {
        // Without a key the first entry in table order is removed. An empty table is an error for
        // the function form, which has to return something, and a quiet no-op for the procedure
        // form; the procedure form of LIST raises here unless all is set.
        if (h.entry_count == 0) {
            if (result) raise_error(E_SIZE);
            return;
        }
        c_data taken;
        h.remove_first(taken);
        if (result) result->move(taken);
        else taken.undef();
        return;
    }
    c_data& keys = follow(arg.args[1]);
    c_list* key_list = list_of_value(keys);
    // Keys come as a LIST, an array or a scalar; n is the number of keys in whichever form was
    // given.
    const int64_t n = key_list ? key_list->count : keys.n_elements();
    if (!key_list && !type_has(keys.type(), TYPE_CONVERTIBLE)) raise_error_arg(E_NUMSTR, 2);
    // Tested after the key type, so unsuitable keys raise even when the table is empty.
    if (h.entry_count == 0 || n == 0) {
        if (result) raise_error(E_SIZE);
        return;
    }
    // Copies key k into a scratch cell from whichever of the three forms was given, so the loops
    // below need not distinguish them and the caller's keys stay unchanged.
    auto key_at = [&](int64_t k, c_data& out) {
        if (key_list) out.assign(key_list->element_value(k));
        else if (keys.is_array()) get_element(keys, k, out);
        else out.assign(keys);
    };
    // One key returns the bare value, also when it came in a one-element array or LIST; two or
    // more return a new table of the removed entries.
    if (n == 1) {
        s_scoped_cell key, taken;
        key_at(0, key.cell);
        h.remove_key(key.cell, taken.cell);
        if (result) result->move(taken.cell);
        return;
    }
    // The procedure form fills this table too and then destroys it, which frees the removed
    // values. Until new_hash_object receives it, this function has to free it, hence the catch
    // block.
    c_hash* removed = c_hash::create_unregistered();
    try {
        for (int64_t k = 0; k < n; ++k) {
            s_scoped_cell key, taken;
            key_at(k, key.cell);
            h.remove_key(key.cell, taken.cell);
            removed->put_value(key.cell, taken.cell, true);
        }
    } catch (...) {
        c_hash::destroy(removed);
        throw;
    }
    // Hands the table to a new object for the function form; no destroy may follow in that branch.
    if (result) new_hash_object(removed, *result);
    else c_hash::destroy(removed);
}

}  // namespace

// ---- LIST --------------------------------------------------------------------------------------------

void sf_list_init(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::INIT");
    c_list* list = nullptr;
    list_holder_create(list);
    try {
        // Indexes 0 and 2 are extract and no_copy of kw_list_init; length sits between them at 1.
        const uint32_t flags = (flag(arg, 0) ? LIST_EXTRACT : 0) | (flag(arg, 2) ? LIST_NO_COPY : 0);
        for (int32_t i = 1; i < arg.n_args; ++i) list->append(follow(arg.args[i]), flags);
        if (c_data* length = keyword(arg, 1); length && length->is_defined()) {
            const int64_t total = to_i8(*length);
            const int64_t k = list->count;
            if (k > 0) {
                // A length above the number of given values repeats them in turn. With k = 3 and
                // total = 7, p runs from 3 to 6 and copies elements 0, 1, 2, 0. A length of k or
                // less adds nothing and cuts nothing off. k is fixed before the loop because count
                // grows with each append.
                for (int64_t p = k; p < total; ++p) list->append(list->element_value(p % k), 0);
            } else {
                c_data none;
                none.set_null();
                // Without values there is nothing to repeat, so the list is filled with !NULL; a
                // zero or negative length leaves it empty.
                for (int64_t p = 0; p < total; ++p) list->append(none, 0);
            }
        }
        attach(follow(arg.args[0]), list);
    } catch (...) {
        list_holder_destroy(list);
        throw;
    }
    arg.result->set_long(1);
}

void sp_list_add(c_arg& arg) {
    c_routine_name_scope name("SP_LIST::ADD");
    c_list& l = self_list(arg);
    c_data& value = follow(arg.args[1]);
    // !NULL does not count as defined but is a valid element, so both tests are needed to reject
    // just the undefined values.
    if (!value.is_defined() && !value.is_null()) raise_error_arg(E_UNDEF, 2);
    const uint32_t flags = (flag(arg, 0) ? LIST_EXTRACT : 0) | (flag(arg, 1) ? LIST_NO_COPY : 0);
    int64_t position = list_end_marker;
    if (arg.n_args > 2) {
        // A given position runs from 0 to the count; the end marker is no position of its own.
        position = to_i8(follow(arg.args[2]));
        // The count itself is allowed and means behind the last element: with three elements, 3
        // appends, while 4 and -1 raise.
        if (position < 0 || position > l.count) raise_error_arg(E_RANGE, 3);
    }
    l.insert(value, position, flags);
}

// Appends a copy-style value (no flags) without raising for an unsuitable call: false means that
// self is not an initialised LIST or that value is undefined, and nothing was added. The caller
// has to act on the false.
bool list_add_one(c_data& self, c_data& value) {
    c_list* l = list_of_value(self);
    if (!l || !l->initialised || (!value.is_defined() && !value.is_null())) return false;
    l->insert(value, list_end_marker, 0);
    return true;
}

namespace {

// MOVE's and SWAP's positions: defined scalars, read as 64-bit integers, inside the list (a
// range error names the position's argument).
int64_t position_arg(c_arg& arg, int32_t at, const c_list& l) {
    c_data& p = follow(arg.args[at]);
    if (!p.is_defined()) raise_error_arg(E_UNDEF, at + 1);
    if (!p.is_scalar()) raise_error_arg(E_SCALAR, at + 1);
    return naming_argument(at + 1, [&] { return l.normalise(to_i8(p)); });
}

}  // namespace

void sp_list_move(c_arg& arg) {
    c_routine_name_scope name("SP_LIST::MOVE");
    c_list& l = self_list(arg);
    // Both positions are checked, from first, before the list changes, so an error leaves the
    // order as it was.
    const int64_t from = position_arg(arg, 1, l), to = position_arg(arg, 2, l);
    l.move(from, to);
}

void sp_list_swap(c_arg& arg) {
    c_routine_name_scope name("SP_LIST::SWAP");
    c_list& l = self_list(arg);
    const int64_t i = position_arg(arg, 1, l), j = position_arg(arg, 2, l);
    l.swap(i, j);
}

void sp_list_reverse(c_arg& arg) {
    c_routine_name_scope name("SP_LIST::REVERSE");
    self_list(arg).reverse();
}

void sf_list_count(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::COUNT");
    c_list& l = self_list(arg);
    if (arg.n_args < 2) {
        set_count(*arg.result, l.count);
        return;
    }
    // The value meets many elements, so a temporary has to be protected from being consumed by the
    // first comparison.
    s_compared_value v(follow(arg.args[1]));
    c_machine* m = arg.machine ? arg.machine : global_machine;
    int64_t matches = 0;
    // A LIST as the value is compared element by element and is not searched for as an element.
    // Counting LIST(1, 5) in LIST(1, 2, 3) compares two positions and gives 1.
    if (c_list* other = list_of_value(*v.cell)) {
        // Position by position, as far as the shorter list goes.
        const int64_t n = std::min(l.count, other->count);
        for (int64_t i = 0; i < n; ++i) matches += values_equal_deep(m, l.element_value(i), other->element_value(i));
    } else {
        for (int64_t i = 0; i < l.count; ++i) matches += values_equal_deep(m, l.element_value(i), *v.cell);
    }
    arg.result->set_long(int32_t(matches));
}

void sf_list_isempty(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::ISEMPTY");
    arg.result->set_byte(self_list(arg).count == 0 ? 1 : 0);
}

// One step of a FOREACH loop. The key argument carries the whole state: undefined starts at
// position 0, otherwise the step goes to the position after it. With three elements the calls set
// key to 0, 1, 2 and return 1, then set it to 3 and return 0.
void sf_list_overloadforeach(c_arg& arg) {
    c_routine_name_scope name("SF_LIST::_OVERLOADFOREACH");
    c_list& l = self_list(arg);
    c_data& value = follow(arg.args[1]);
    c_data& key = follow(arg.args[2]);
    int64_t position = 0;
    if (key.is_defined()) {
        if (!key.is_scalar()) raise_error_arg(E_SCALAR, 2);
        position = to_i8(key) + 1;
        // A key of -1 still passes, as it leads to position 0; -2 and below raise.
        if (position < 0) raise_error_arg(E_NONNEG, 2);
    }
    const bool more = position < l.count;
    if (more) {
        c_data element;
        // Fetched into a scratch cell so that the loop variable is replaced only once the element
        // has been obtained. At the end of the list value is left as it was.
        l.get_element(position, element);
        value.move(element);
    }
    // Written at the end of the loop as well, so the key then equals the element count.
    key.set_long64(position);
    arg.result->set_long(more ? 1 : 0);
}

// ---- HASH, ORDEREDHASH, DICTIONARY -----------------------------------------------------------------

void sf_hash_count(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::COUNT");
    c_hash& h = self_hash(arg);
    if (arg.n_args < 2) {
        set_count(*arg.result, h.entry_count);
        return;
    }
    s_compared_value v(follow(arg.args[1]));
    c_machine* m = arg.machine ? arg.machine : global_machine;
    int64_t matches = 0;
    // Another table is matched by key, so the order of entries does not matter: {a: 1, b: 2}
    // against {b: 2, a: 3} gives 1. Keys missing from the other table count as no match and do not
    // raise.
    if (c_hash* other = hash_of_value(*v.cell)) {
        // An entry matches when the other table holds its key with an equal value.
        for (s_hash_node* n = h.first_node(); n; n = n->order_next) {
            c_data* there = find_key_quietly(*other, n->key);
            matches += there && values_equal_deep(m, n->value, *there);
        }
    } else {
        // With any other value the keys play no part; the entries whose value equals it are
        // counted.
        for (s_hash_node* n = h.first_node(); n; n = n->order_next) matches += values_equal_deep(m, n->value, *v.cell);
    }
    arg.result->set_long(int32_t(matches));
}

void sf_hash_isempty(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::ISEMPTY");
    arg.result->set_byte(self_hash(arg).entry_count == 0 ? 1 : 0);
}

// The shape of the answer follows the key: a scalar or one-element array gives a scalar LONG, a
// larger array gives an INT array of the same dimensions, and a LIST gives an INT vector, even for
// one element. An empty LIST gives a scalar 0.
void sf_hash_haskey(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::HASKEY");
    c_hash& h = self_hash(arg);
    c_data& key = follow(arg.args[1]);
    if (!key.is_defined()) raise_error_arg(E_UNDEF, 2);
    // Has to precede the object test below, because a LIST is itself an object reference and would
    // be refused there.
    if (c_list* keys = list_of_value(key)) {
        if (keys->count == 0) {
            arg.result->set_long(0);
            return;
        }
        c_data out;
        out.make_vector(INT, keys->count, false);
        auto* bits = static_cast<int16_t*>(out.address());
        for (int64_t i = 0; i < keys->count; ++i) {
            c_data& k = keys->element_value(i);
            // A key inside a LIST has to be a scalar; arrays and nested containers as elements are
            // not searched through.
            if (!k.is_scalar()) raise_error_arg(E_SCALAR, 2);
            bits[i] = h.find(k) ? 1 : 0;
        }
        arg.result->move(out);
        return;
    }
    if (key.type() == OBJREF) raise_error_arg(E_INVTYPE, 2);
    if (!type_has(key.type(), TYPE_CONVERTIBLE)) raise_error_arg(E_NUMSTR, 2);
    // A one-element array is unwrapped and treated as a scalar, so the result loses the array
    // form.
    if (key.is_scalar() || key.n_elements() == 1) {
        c_data k;
        if (key.is_scalar()) k.assign(key);
        else get_element(key, 0, k);
        const bool found = h.find(k) != nullptr;
        k.undef();
        arg.result->set_long(found ? 1 : 0);
        return;
    }
    c_data out;
    // Taking over the key's dimensions puts each answer at the subscript of the key it belongs to.
    out.make_array(INT, *key.dims, false);
    auto* bits = static_cast<int16_t*>(out.address());
    for (int64_t i = 0; i < key.n_elements(); ++i) {
        c_data k;
        get_element(key, i, k);
        bits[i] = h.find(k) ? 1 : 0;
        k.undef();
    }
    arg.result->move(out);
}

void sf_hash_keys(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::KEYS");
    c_hash& h = self_hash(arg);
    // Follows the table's own order through order_next, as sf_hash_values does, so the two results
    // correspond position by position while the table is unchanged.
    make_list(*arg.result, [&](c_list& made) {
        for (s_hash_node* n = h.first_node(); n; n = n->order_next) made.append(n->key, 0);
    });
}

void sf_hash_values(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::VALUES");
    c_hash& h = self_hash(arg);
    make_list(*arg.result, [&](c_list& made) {
        for (s_hash_node* n = h.first_node(); n; n = n->order_next) made.append(n->value, 0);
    });
}

void sf_dictionary_keys(c_arg& arg) {
    c_routine_name_scope name("SF_DICTIONARY::KEYS");
    c_hash& h = self_hash(arg);
    // A vector needs at least one element, so an empty table answers with an empty string.
    if (h.entry_count == 0) {
        arg.result->set_empty_string();
        return;
    }
    c_data out;
    out.make_vector(STRING, h.entry_count, false);
    auto* texts = static_cast<c_string<32>*>(out.address());
    int64_t i = 0;
    // The vector has entry_count elements and i advances with the node, so entry_count must match
    // the length of the order_next chain. The keys are read as strings without a type test, which
    // relies on the table holding STRING keys.
    for (s_hash_node* n = h.first_node(); n; n = n->order_next, ++i) {
        const c_string<32>* s = n->key.string_object();
        texts[i].assign(s->text(), s->length());
    }
    arg.result->move(out);
}

// One step of a FOREACH loop over a table. The state is the current key itself, which is looked up
// again on every call; an undefined key starts at the first entry. The key must therefore still be
// in the table at the next call, or the step raises.
void sf_hash_overloadforeach(c_arg& arg) {
    c_routine_name_scope name("SF_HASH::_OVERLOADFOREACH");
    c_hash& h = self_hash(arg);
    c_data& value = follow(arg.args[1]);
    c_data& key = follow(arg.args[2]);
    s_hash_node* node = h.first_node();
    if (key.is_defined()) {
        s_hash_node* at = h.find_node(key);
        // A folding table gets a second try when the direct lookup fails: a walk over the entries
        // that compares with values_equal_by_type. The walk takes time proportional to the table
        // size.
        if (!at && h.fold_case)
            for (s_hash_node* n = h.first_node(); n && !at; n = n->order_next)
                if (values_equal_by_type(n->key, key, true)) at = n;
        if (!at) h.raise_missing(key);
        node = at->order_next;
    }
    // After the last entry value and key keep what they held, unlike the LIST version, which still
    // advances the key.
    if (!node) {
        arg.result->set_long(0);
        return;
    }
    c_data element, key_copy;
    // An entry without a defined value is handed out as !NULL.
    if (node->value.is_defined()) element.assign(node->value);
    else element.set_null();
    key_copy.assign(node->key);
    // Both copies exist before either loop variable is overwritten, so a failing copy leaves value
    // and key from the previous step.
    value.move(element);
    key.move(key_copy);
    arg.result->set_long(1);
}

namespace {

// ---- routines that name themselves and hand over to a shared body ----------------------------------

// The function form of REMOVE gives what the shared body removes.
void remove_as_function(c_arg& arg, void (*remove)(c_arg&, c_data*)) {
    // The body writes into a scratch cell, and arg.result is set only after the body has returned
    // without an error.
    s_scoped_cell removed;
    remove(arg, &removed.cell);
    arg.result->move(removed.cell);
}

}  // namespace

// Each routine's name, then its call of the shared body.
#define TL_CONTAINER_FORWARDS(X) \
    X(sp_list_cleanup, "SP_LIST::CLEANUP", cleanup<c_list>(arg))                                                  \
    X(sp_hash_cleanup, "SP_HASH::CLEANUP", cleanup<c_hash>(arg))                                                  \
    X(sf_hash_init, "SF_HASH::INIT", hash_init(arg, HASH_KIND_HASH))                                              \
    X(sf_orderedhash_init, "SF_ORDEREDHASH::INIT", hash_init(arg, HASH_KIND_ORDERED))                             \
    X(sf_dictionary_init, "SF_DICTIONARY::INIT", hash_init(arg, HASH_KIND_DICTIONARY))                            \
    X(sf_list_remove, "SF_LIST::REMOVE", remove_as_function(arg, list_remove))                                    \
    X(sp_list_remove, "SP_LIST::REMOVE", list_remove(arg, nullptr))                                               \
    X(sf_hash_remove, "SF_HASH::REMOVE", remove_as_function(arg, hash_remove))                                    \
    X(sp_hash_remove, "SP_HASH::REMOVE", hash_remove(arg, nullptr))                                               \
    X(sf_list_overloadbracketsrightside, "SF_LIST::_OVERLOADBRACKETSRIGHTSIDE", bracket_read(arg, 0))             \
    X(sp_list_overloadbracketsleftside, "SP_LIST::_OVERLOADBRACKETSLEFTSIDE", bracket_write(arg, 0))              \
    X(sf_hash_overloadbracketsrightside, "SF_HASH::_OVERLOADBRACKETSRIGHTSIDE", bracket_read(arg, 0))             \
    X(sp_hash_overloadbracketsleftside, "SP_HASH::_OVERLOADBRACKETSLEFTSIDE", bracket_write(arg, 0))              \
    X(sf_vuv_object_overloadbracketsrightside, "SF_VUV_OBJECT::_OVERLOADBRACKETSRIGHTSIDE", bracket_read(arg, 1)) \
    X(sp_vuv_object_overloadbracketsleftside, "SP_VUV_OBJECT::_OVERLOADBRACKETSLEFTSIDE", bracket_write(arg, 1))

// The name scope is opened before the call, so it covers everything the shared body does,
// including its errors.
#define TL_CONTAINER_FORWARD(fn, routine, call) \
    void fn(c_arg& arg) {                       \
        c_routine_name_scope name(routine);     \
        call;                                   \
    }
// Defines one function per row of the table above. A new routine that only forwards needs just a
// row there, with a call that may use arg.
TL_CONTAINER_FORWARDS(TL_CONTAINER_FORWARD)
#undef TL_CONTAINER_FORWARD
#undef TL_CONTAINER_FORWARDS

}  // namespace tl
