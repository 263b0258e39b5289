#include "objects/container_walks.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_operators.h"
#include "objects/heap.h"
#include "objects/walked_container.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tl {

const char* const kw_container_findvalue[] = {"complement", "count", "ncomplement", nullptr};
const char* const kw_list_reduce[] = {"cumulative", "value", nullptr};
const char* const kw_hash_reduce[] = {"value", nullptr};

int32_t container_callback_function(c_arg& arg, c_data& name_cell, int32_t position) {
    c_string<32>* s = string_arg_strict(name_cell, position);
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    const char* name = global_symbols->intern(s->text(), s->length(), true);
    c_machine& m = routine_args::machine_of(arg);
    const int32_t index = machine_hooks.find_routine(m.session, name, routine_kind_function);
    return index ? index : machine_hooks.resolve_routine(m.session, name, routine_kind_function, false);
}

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

// A filter function's answer: true keeps the element. The answer is no argument of the method:
// the message names it.
bool filter_answer(c_data& answer) {
    if (!answer.is_defined()) raise_error_text(E_UNDEF, function_result_text);
    return naming_text(function_result_text, [&] { return !answer.is_false(0); });
}

// Self is the method's first argument: a destroyed object is named by it.
c_list& list_of_self(c_data& self) {
    return *static_cast<c_list*>(naming_argument(1, [&] { return list_self(self, false); }));
}
c_hash& hash_of_self(c_data& self) {
    return *static_cast<c_hash*>(naming_argument(1, [&] { return hash_self(self, false); }));
}

c_list& self_list(c_arg& arg) { return list_of_self(follow(arg.args[0])); }
c_hash& self_hash(c_arg& arg) { return hash_of_self(follow(arg.args[0])); }

// Self kept by a reference of our own while language code runs, rooted so that code which
// reassigns the variable and runs HEAP_GC cannot free it; the storage is looked up again after
// every call, so code that destroys the object makes the method fail instead of reading freed
// storage.
struct s_held_self {
    s_scoped_cell cell;
    c_heap_roots root{global_heap};
    explicit s_held_self(c_arg& arg) {
        cell.cell.assign(follow(arg.args[0]));
        root.add(&cell.cell);
    }
    c_list& list() { return list_of_self(cell.cell); }
    c_hash& hash() { return hash_of_self(cell.cell); }
};

c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

// Positions as a LONG vector, or !NULL when there are none.
void positions_or_null(c_data& out, const std::vector<int32_t>& positions) {
    if (positions.empty()) {
        out.set_null();
        return;
    }
    s_scoped_cell v;
    v.cell.make_vector(LONG, int64_t(positions.size()), true);
    std::memcpy(v.cell.address(), positions.data(), positions.size() * sizeof(int32_t));
    out.move(v.cell);
}

void write_output(c_data* keyword_cell, c_data& value) {
    if (arg_is_variable(keyword_cell)) keyword_cell->move(value);
    else value.undef();
}

void write_count(c_data* keyword_cell, int64_t n) {
    if (arg_is_variable(keyword_cell)) keyword_cell->set_long(int32_t(n));
}

// An extra argument of FILTER, MAP or REDUCE. One whose elements go to the calls one by one (a
// LIST or an array for a LIST walk, a HASH-family table for a HASH walk) is held as a copy of its
// own, rooted, and a container is looked up again for every call: the function may reassign,
// free or destroy what the caller passed. Any other is passed whole, the caller's own cell on
// every call (a temporary is kept here so that every call sees it).
struct s_extra {
    s_scoped_cell local;
    c_data* cell = nullptr;
    int32_t position = 0;    // the argument it is, for messages
    bool list = false;       // LIST walks: element i goes to call i
    bool hash = false;       // HASH walks: the value under the current key
    bool array = false;      // LIST walks: array element i goes to call i

    c_list& held_list() {
        return *static_cast<c_list*>(naming_argument(position, [&] { return list_self(local.cell, false); }));
    }
    c_hash& held_hash() {
        return *static_cast<c_hash*>(naming_argument(position, [&] { return hash_self(local.cell, false); }));
    }
};

// The extras after the function name; n is the count of self for the length checks of LIST walks.
std::vector<std::unique_ptr<s_extra>> prepare_extras(c_arg& arg, int64_t n, bool hash_walk) {
    std::vector<std::unique_ptr<s_extra>> extras;
    for (int32_t i = 2; i < arg.n_args; ++i) {
        auto e = std::make_unique<s_extra>();
        e->position = i + 1;
        c_data& v = follow(arg.args[i]);
        if (v.is_temp()) {
            e->local.cell.move(v);
            e->cell = &e->local.cell;
        } else {
            e->cell = &v;
        }
        c_list* l = hash_walk ? nullptr : list_of_value(*e->cell);
        if (hash_walk) {
            e->hash = hash_of_value(*e->cell) != nullptr;
        } else if (l) {
            if (l->count < n) raise_error(E_SIZE);
            e->list = true;
        } else if (e->cell->is_array()) {
            if (e->cell->n_elements() < n) raise_error(E_SIZE);
            e->array = true;
        }
        if ((e->hash || e->list || e->array) && e->cell != &e->local.cell) {
            e->local.cell.assign(*e->cell);
            e->cell = &e->local.cell;
        }
        extras.push_back(std::move(e));
    }
    return extras;
}

// The extras, their own copies rooted until the walk ends (the roots go first).
struct s_extras {
    std::vector<std::unique_ptr<s_extra>> list;
    c_heap_roots roots{global_heap};
    s_extras(c_arg& arg, int64_t n, bool hash_walk) : list(prepare_extras(arg, n, hash_walk)) {
        for (auto& e : list) roots.add(&e->local.cell);
    }
};

// The argument vector of one call: slots 0 .. lead-1 are the caller's, then one per extra.
class c_call_args {
public:
    c_call_args(s_extras& extras, int32_t lead)
        : extras_(extras.list), lead_(lead), scratch_(new s_scoped_cell[size_t(lead) + extras_.size()]),
          values_(size_t(lead) + extras_.size()) {
        for (size_t k = 0; k < values_.size(); ++k) values_[k] = &scratch_[k].cell;
    }
    c_data& lead(int32_t k) { return scratch_[size_t(k)].cell; }
    void point_lead(int32_t k, c_data& cell) { values_[size_t(k)] = &cell; }
    // The extras for element i (LIST walks) or for the entry of key (HASH walks).
    void fill_extras(int64_t i, c_data* key) {
        for (size_t e = 0; e < extras_.size(); ++e) {
            s_extra& x = *extras_[e];
            c_data& slot = scratch_[size_t(lead_) + e].cell;
            c_data*& value = values_[size_t(lead_) + e];
            value = &slot;
            if (x.list) {
                // An earlier call may have taken elements out of it.
                c_list& l = x.held_list();
                if (i >= l.count) raise_error(E_CHANGED);
                copy_value(slot, l.element_value(i));
            } else if (x.array) {
                get_element(*x.cell, i, slot);
            } else if (x.hash && key) {
                c_hash& h = x.held_hash();
                c_data* there = h.find(*key);
                if (!there) h.raise_missing(*key);
                copy_value(slot, *there);
            } else {
                value = x.cell;  // passed whole on every call
            }
        }
    }
    void call(c_machine& m, int32_t function, c_data& result) {
        m.call_function(function, int32_t(values_.size()), values_.data(), result);
        for (size_t k = 0; k < values_.size(); ++k) scratch_[k].cell.undef();
    }

private:
    static void copy_value(c_data& to, c_data& from) {
        if (from.is_defined()) to.assign(from);
        else to.set_null();
    }

    std::vector<std::unique_ptr<s_extra>>& extras_;
    int32_t lead_;
    std::unique_ptr<s_scoped_cell[]> scratch_;
    std::vector<c_data*> values_;
};

void copy_value(c_data& to, c_data& from) {
    if (from.is_defined()) to.assign(from);
    else to.set_null();
}

enum class e_walk { filter, map };

// ---- LIST -------------------------------------------------------------------------------------------

// The LIST or table a walk builds: rooted, out of the language's reach but through its heap
// identifier, so it is looked up again before each use.
c_list& made_list(c_data& out) {
    c_list* made = list_of_value(out);
    if (!made) raise_error(E_CHANGED);
    return *made;
}
c_hash& made_hash(c_data& out) {
    c_hash* made = hash_of_value(out);
    if (!made) raise_error(E_CHANGED);
    return *made;
}

// Where the element a FILTER call tested is after the call, -1 when the call took it out of the
// list: at its place unless the call moved the elements. Handles are never reused, so the handle
// names that element alone.
int64_t position_after_call(c_list& l, int64_t i, s_heap_handle tested) {
    const auto same = [&](int64_t j) {
        const s_heap_handle h = l.slot_at(j);
        return h.slot == tested.slot && h.id == tested.id;
    };
    if (i < l.count && same(i)) return i;
    for (int64_t j = 0; j < l.count; ++j)
        if (same(j)) return j;
    return -1;
}

void list_walk(c_arg& arg, e_walk what) {
    s_held_self self(arg);
    c_list& l = self.list();
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    const int32_t function = container_callback_function(arg, follow(arg.args[1]), 2);
    const int64_t n = l.count;
    s_extras extras(arg, n, false);
    // The result exists before the first call and stays rooted while language code runs.
    s_scoped_cell out;
    make_list(out.cell, [](c_list&) {});
    c_heap_root keep(heap(), &out.cell);
    c_call_args args(extras, 1);
    s_scoped_cell answer;
    for (int64_t i = 0; i < n; ++i) {
        c_list& now = self.list();
        // An earlier call may have taken elements out: the walk ends with the list.
        if (i >= now.count) break;
        copy_value(args.lead(0), now.element_value(i));
        if (what == e_walk::filter) {
            // The element tested goes to the result, as the list holds it after the call, when it
            // is still in the list.
            const s_heap_handle tested = now.slot_at(i);
            args.fill_extras(i, nullptr);
            args.call(m, function, answer.cell);
            const bool keep_element = filter_answer(answer.cell);
            answer.cell.undef();
            if (!keep_element) continue;
            c_list& after = self.list();
            const int64_t at = position_after_call(after, i, tested);
            if (at >= 0) made_list(out.cell).append(after.element_value(at), 0);
        } else {
            args.fill_extras(i, nullptr);
            args.call(m, function, answer.cell);
            made_list(out.cell).append(answer.cell, LIST_NO_COPY);
        }
    }
    result.move(out.cell);
}

// ---- HASH -------------------------------------------------------------------------------------------


void hash_walk(c_arg& arg, e_walk what) {
    s_held_self self(arg);
    c_hash& h = self.hash();
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    const int32_t function = container_callback_function(arg, follow(arg.args[1]), 2);
    s_extras extras(arg, 0, true);
    c_hash* table = c_hash::create_unregistered();
    table->kind = h.kind;
    table->fold_case = h.fold_case;
    s_scoped_cell out;
    new_hash_object(table, out.cell);
    c_heap_root keep(heap(), &out.cell);
    s_table_keys snapshot(h);
    c_call_args args(extras, 1);
    s_scoped_cell answer;
    for (uint32_t k = 0; k < snapshot.n; ++k) {
        c_data& key = snapshot.keys[k].cell;
        s_hash_node* node = self.hash().find_node(key);
        if (!node) continue;  // removed by an earlier call
        copy_value(args.lead(0), node->value);
        args.fill_extras(0, &key);
        args.call(m, function, answer.cell);
        if (what == e_walk::filter) {
            const bool keep_entry = filter_answer(answer.cell);
            answer.cell.undef();
            s_hash_node* now = keep_entry ? self.hash().find_node(key) : nullptr;
            if (now) made_hash(out.cell).put_value(now->key, now->value, false);
        } else {
            made_hash(out.cell).put_value(key, answer.cell, true);
        }
    }
    result.move(out.cell);
}

}  // namespace

// ---- FINDVALUE --------------------------------------------------------------------------------------

void sf_list_findvalue(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::FINDVALUE");
    c_list& l = self_list(arg);
    c_machine* m = &routine_args::machine_of(arg);
    s_compared_value v(follow(arg.args[1]));
    c_list* other = list_of_value(*v.cell);
    const int64_t n = other ? std::min(l.count, other->count) : l.count;
    std::vector<int32_t> matches, others;
    for (int64_t i = 0; i < n; ++i) {
        const bool equal = values_equal_deep(m, l.element_value(i), other ? other->element_value(i) : *v.cell);
        (equal ? matches : others).push_back(int32_t(i));
    }
    write_count(keyword(arg, 1), int64_t(matches.size()));
    write_count(keyword(arg, 2), int64_t(others.size()));
    if (c_data* complement = keyword(arg, 0); arg_is_variable(complement)) {
        s_scoped_cell rest;
        positions_or_null(rest.cell, others);
        complement->move(rest.cell);
    }
    positions_or_null(*arg.result, matches);
}

void sf_hash_findvalue(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::FINDVALUE");
    c_hash& h = self_hash(arg);
    c_machine* m = &routine_args::machine_of(arg);
    s_compared_value v(follow(arg.args[1]));
    c_hash* other = hash_of_value(*v.cell);
    std::vector<s_hash_node*> matches, others;
    for (s_hash_node* n = h.first_node(); n; n = n->order_next) {
        bool equal;
        if (other) {
            c_data* there = find_key_quietly(*other, n->key);
            equal = there && values_equal_deep(m, n->value, *there);
        } else {
            equal = values_equal_deep(m, n->value, *v.cell);
        }
        (equal ? matches : others).push_back(n);
    }
    c_data* complement = keyword(arg, 0);
    c_data* ncomplement = keyword(arg, 2);
    // Against another table the complement also holds the keys only that table has.
    std::vector<s_hash_node*> only_other;
    if (other && (arg_is_variable(complement) || arg_is_variable(ncomplement)))
        for (s_hash_node* n = other->first_node(); n; n = n->order_next)
            if (!find_key_quietly(h, n->key)) only_other.push_back(n);
    write_count(keyword(arg, 1), int64_t(matches.size()));
    write_count(ncomplement, int64_t(others.size() + only_other.size()));
    if (arg_is_variable(complement)) {
        s_scoped_cell rest;
        make_list(rest.cell, [&](c_list& made) {
            for (s_hash_node* n : others) made.append(n->key, 0);
            for (s_hash_node* n : only_other) made.append(n->key, 0);
        });
        write_output(complement, rest.cell);
    }
    s_scoped_cell found;
    make_list(found.cell, [&](c_list& made) {
        for (s_hash_node* n : matches) made.append(n->key, 0);
    });
    arg.result->move(found.cell);
}

// ---- FILTER, MAP, REDUCE ----------------------------------------------------------------------------

void sf_list_filter(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::FILTER");
    list_walk(arg, e_walk::filter);
}

void sf_list_map(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::MAP");
    list_walk(arg, e_walk::map);
}

void sf_hash_filter(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::FILTER");
    hash_walk(arg, e_walk::filter);
}

void sf_hash_map(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::MAP");
    hash_walk(arg, e_walk::map);
}

void sf_list_reduce(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::REDUCE");
    s_held_self self(arg);
    c_list& l = self.list();
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    const int32_t function = container_callback_function(arg, follow(arg.args[1]), 2);
    const bool cumulative = flag(arg, 0);
    c_data* start = keyword(arg, 1);
    if (start && !start->is_defined()) start = nullptr;
    const int64_t n = l.count;
    if (n == 0) {
        result.set_null();
        return;
    }
    if (n == 1 && !start) {
        copy_value(result, l.element_value(0));
        return;
    }
    s_extras extras(arg, n, false);
    s_scoped_cell out;
    c_list* made = nullptr;
    if (cumulative) {
        make_list(out.cell, [](c_list&) {});
        made = list_of_value(out.cell);
    }
    c_heap_root keep(heap(), &out.cell);
    s_scoped_cell acc, answer;
    c_heap_root keep_acc(heap(), &acc.cell);
    int64_t first = 0;
    if (start) {
        acc.cell.assign(*start);
    } else {
        copy_value(acc.cell, l.element_value(0));
        if (made) made->append(acc.cell, 0);
        first = 1;
    }
    c_call_args args(extras, 2);
    args.point_lead(0, acc.cell);
    for (int64_t i = first; i < n; ++i) {
        c_list& now = self.list();
        // An earlier call may have taken elements out: the walk ends with the list.
        if (i >= now.count) break;
        copy_value(args.lead(1), now.element_value(i));
        args.fill_extras(i, nullptr);
        args.call(m, function, answer.cell);
        acc.cell.undef();
        acc.cell.move(answer.cell);
        if (made) made_list(out.cell).append(acc.cell, 0);
    }
    result.move(made ? out.cell : acc.cell);
}

void sf_hash_reduce(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::REDUCE");
    s_held_self self(arg);
    c_hash& h = self.hash();
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    const int32_t function = container_callback_function(arg, follow(arg.args[1]), 2);
    c_data* start = keyword(arg, 0);
    if (start && !start->is_defined()) start = nullptr;
    if (h.entry_count == 0) {
        result.set_null();
        return;
    }
    if (h.entry_count == 1 && !start) {
        copy_value(result, h.first_node()->value);
        return;
    }
    s_extras extras(arg, 0, true);
    s_table_keys snapshot(h);
    s_scoped_cell acc, answer;
    c_heap_root keep_acc(heap(), &acc.cell);
    uint32_t first = 0;
    if (start) {
        acc.cell.assign(*start);
    } else {
        copy_value(acc.cell, h.first_node()->value);
        first = 1;
    }
    c_call_args args(extras, 2);
    args.point_lead(0, acc.cell);
    for (uint32_t k = first; k < snapshot.n; ++k) {
        c_data& key = snapshot.keys[k].cell;
        s_hash_node* node = self.hash().find_node(key);
        if (!node) continue;
        copy_value(args.lead(1), node->value);
        args.fill_extras(0, &key);
        args.call(m, function, answer.cell);
        acc.cell.undef();
        acc.cell.move(answer.cell);
    }
    result.move(acc.cell);
}

}  // namespace tl
