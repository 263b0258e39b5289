/*
 * Matches the arguments and keywords of a call to cells of the callee, by reference where the
 * value allows it and otherwise by takeover or copy. The slot found for a keyword name is written
 * into the call's own code units, and a cache unit lets later executions reuse it. user_keywords
 * and user_args fill the variable cells of a user routine, while system_args fills the machine's
 * slot pointers for a built-in one. Pairs of the _EXTRA family stand last in a call and are
 * expanded on each execution, since their contents are run-time values. The functions for native
 * callers check or establish that order.
 */
#include "exec/arg_binding.h"
#include "exec/lean_calls.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/keyword_match.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tl {

void bind_argument_general(c_data& formal, c_data& actual) {
    if (actual.is_ref()) {
        // The target is read before forget() gives up the temporary reference, and the formal
        // refers to the target rather than to the cell holding the reference.
        c_data* target = actual.target;
        formal.set_ref(target);
        if (actual.is_temp()) actual.forget();
        return;
    }
    if (passed_by_reference(actual)) {
        formal.set_ref(&actual);
        return;
    }
    // Temporaries are taken over, constants and literals copied.
    formal.assign_or_take(actual);
}

c_data* literal_copy(c_data& literal, c_data& copy) {
    // The callee works on the scratch cell, so a write to its argument leaves the literal as it
    // was.
    copy.assign(literal);
    return &copy;
}

void release_literal_copies(c_machine& m) {
    for (uint32_t k = 0; k < m.literal_copy_count; ++k)
        if (!m.literal_copies[k].is_undef()) m.literal_copies[k].undef();
}

void reserve_call_buffers(c_machine& m, uint32_t npos, uint32_t nslots) {
    // A call made before any run opened a level opens the first one.
    if (!m.run_level_current) m.push_run_level();
    s_run_level& level = *m.run_level_current;
    // One capacity that is too small renews the whole level. The request is raised to the
    // machine's maxima: a call with 2 positionals and a max_positional of 20 asks for 20.
    if (level.positional_capacity < npos || level.keyword_capacity < nslots || level.keyword_cell_count < nslots ||
        !level.pointers)
        m.reserve_run_level(level, std::max(npos, m.max_positional), std::max(nslots, m.max_system_keywords));
}

namespace {

// An engine text equal to a C text.
bool literal_equal(const char* engine_text, const char* literal) {
    const size_t n = std::strlen(literal);
    return engine_text && text_length(engine_text) == n && std::memcmp(engine_text, literal, n) == 0;
}

}  // namespace

uint32_t matchable_keyword_count(const c_call& callee) {
    // The smaller of declared count and list length bounds the index. An extra formal's own name
    // at the end is left out, so no caller can match it: COLOR, SIZE, _EXTRA gives 2.
    uint32_t n = std::min<uint32_t>(callee.keyword_count, uint32_t(callee.keywords.size));
    if (callee.extra_kind != EXTRA_NONE && n > 0) {
        const char* last = callee.keywords[n - 1];
        if (literal_equal(last, "_EXTRA") || literal_equal(last, "_REF_EXTRA")) --n;
    }
    return n;
}

namespace bind_detail {

namespace {

// Keyword value cells of the running call. Binding runs no byte code, so one buffer serves.
std::vector<c_data*>& value_store() {
    // The vector only grows. value_buffer hands out its data pointer, which a later request for
    // more pairs may invalidate.
    static std::vector<c_data*> store;
    return store;
}

// The cell a value operand stands for, without consuming a temporary reference.
c_data* peek(c_data* v) { return v->is_ref() ? v->target : v; }

bool is_name(const char* name, const char* interned) {
    // Equal pointers settle it at once; the text comparison serves names that are not interned.
    // Two nulls count as equal.
    return name == interned || (name && interned && text_equal(name, interned));
}

uint32_t matchable_count(const c_call& callee) { return matchable_keyword_count(callee); }

const char* const* keyword_list(const c_call& callee) { return callee.keywords.data; }

// The cell of the callee's extra formal: the variable after the keyword named last in its list.
c_data* extra_formal_cell(c_module& callee, c_data* vars) {
    // If the list ends in the extra name, matchable_count is one less than n and the last name's
    // cell is taken: four names from cell 3 on give cell 6. Otherwise extra_index holds the place.
    if (callee.extra_kind == EXTRA_NONE) return nullptr;
    const uint32_t n = std::min<uint32_t>(callee.keyword_count, uint32_t(callee.keywords.size));
    if (n > matchable_count(callee)) return vars + callee.first_keyword_cell + (n - 1);
    return vars + callee.extra_index;
}

int32_t match_name(const c_call& callee, uint32_t count, const char* name) {
    return count == 0 ? keyword_no_match : match_keyword_abbreviation(name, keyword_list(callee), count);
}

// One bit per keyword slot in the executor's keyword_seen words.
struct s_seen_bits {
    // The words belong to the machine, so creating a second s_seen_bits wipes the first. Two must
    // not be in use at once.
    c_vector<uint64_t>& words;
    s_seen_bits(c_machine& m, uint32_t slots) : words(m.keyword_seen) {
        // There is at least one word even for no slots; 64 slots give 127 / 64 + 1 = 2. The fill
        // clears what earlier calls left.
        const uint64_t need = (uint64_t(slots) + 63) / 64 + 1;
        if (words.size < need) words.resize_fill(need, 0);
        std::fill(words.begin(), words.end(), 0);
    }
    bool test_and_set(uint32_t slot) {
        uint64_t& w = words[slot / 64];
        const uint64_t bit = uint64_t(1) << (slot % 64);
        // The old state is returned, so true means that the slot was already taken.
        const bool was = (w & bit) != 0;
        w |= bit;
        return was;
    }
    bool test(uint32_t slot) const { return (words[slot / 64] >> (slot % 64)) & 1u; }
};

code_unit& name_unit(const s_keyword_call& c, int32_t k) { return c.call[call_layout::keyword_name_unit(c.npos, k)]; }
const char* pair_name(const s_keyword_call& c, int32_t k) { return name_unit(c, k).name(); }
code_unit& cache_unit(const s_keyword_call& c) { return c.call[call_layout::keyword_cache_unit(c.npos)]; }

// Messages name a keyword's value by the slot cached in its name unit (argument index
// -(slot + 1)). An extra pair matches no slot, so for its message it gets one that no other
// pair of the call holds.
int32_t slot_index(int32_t slot) { return -(slot + 1); }

int32_t extra_pair_index(const s_keyword_call& c, int32_t k) {
    // Takes one more than the highest slot of the other pairs: slots 0 and 3 give slot 4 and
    // argument index -5.
    int32_t free_slot = 0;
    for (int32_t j = 0; j < c.nkw; ++j)
        if (j != k) free_slot = std::max(free_slot, name_unit(c, j).i32(keyword_slot_word) + 1);
    name_unit(c, k).set_i32(keyword_slot_word, free_slot);
    return slot_index(free_slot);
}

// A keyword value as a routine receives it: a reference followed, ASSOC refused.
c_data* keyword_value(const s_keyword_call& c, int32_t k) {
    c_data* v = c.values[k];
    if (v->is_ref()) v = follow_reference(v);
    // The pair's slot must be stored before this runs, as the error index is built from it.
    if (v->is_assoc()) raise_error_arg(E_NOASSOC, slot_index(name_unit(c, k).i32(keyword_slot_word)));
    return v;
}

// ---- keywords passed on through _EXTRA ----

// One passed-on keyword: a structure tag (by value) or a caller-frame record (by reference).
struct s_passed {
    const char* name;
    // Stays -1 for an entry with a record; the record pointer, not this index, tells the two kinds
    // apart.
    int32_t tag = -1;             // tag index of the extra structure
    s_frame_var* record = nullptr;
};

struct s_extra_source {
    // Tag entries hold only an index, so this structure must stay in place until get_tag has
    // copied them out.
    c_data* value = nullptr;      // the extra structure, when the entries are tags
    std::vector<s_passed> entries;
};

// Records the frame received through its _REF_EXTRA formal, named by the elements of a string.
void collect_records(c_machine& m, const s_call_frame* frame, c_data& names, s_extra_source& out) {
    if (!frame || !(frame->flags & FRAME_OWNS_EXTRA) || frame->extra_count <= 0) return;
    const uint32_t first = uint32_t(frame->first_extra), count = uint32_t(frame->extra_count);
    const int64_t n = names.n_elements();
    for (int64_t j = 0; j < n; ++j) {
        const c_string<32>* s = names.is_array() ? static_cast<const c_string<32>*>(element_address(names, j))
                                                 : names.string_object();
        if (!s || s->length() == 0) continue;
        // Interning the name makes the pointer comparisons with the record names below valid.
        const char* name = global_symbols->intern(s->text(), s->length(), true);
        if (is_name(name, m.name_extra) || is_name(name, m.name_ref_extra)) continue;
        s_frame_var* found = nullptr;
        // user_args writes name j and record j together, so the same index is tried first. An
        // edited string falls to the search: with records A, B, C, the single name C misses at 0
        // and is found at 2. Names without a record are dropped.
        if (uint64_t(j) < count && m.frame_vars.at(first + uint32_t(j)).name == name)
            found = &m.frame_vars.at(first + uint32_t(j));
        for (uint32_t i = 0; !found && i < count; ++i)
            if (m.frame_vars.at(first + i).name == name) found = &m.frame_vars.at(first + i);
        if (found) out.entries.push_back({name, -1, found});
    }
}

// The entries that the value of extra pair k passes on.
void collect_extra(c_machine& m, const s_call_frame* frame, const s_keyword_call& c, int32_t k, s_extra_source& out) {
    c_data* value = c.values[k];
    if (value->is_ref()) value = follow_reference(value);
    if (value->is_assoc()) raise_error_arg(E_NOASSOC, extra_pair_index(c, k));
    // An undefined value passes on nothing and is no error, so a routine can forward an extra
    // formal that received nothing.
    if (!value->is_defined()) return;
    switch (value->type()) {
    case STRUCT: {
        if (!value->is_scalar()) raise_error_arg(E_SCALAR, extra_pair_index(c, k));
        c_struct_desc* d = value->desc();
        out.value = value;
        for (uint32_t t = 0; d && t < d->n_tags; ++t) out.entries.push_back({d->tag_name(t), int32_t(t), nullptr});
        break;
    }
    case STRING: collect_records(m, frame, *value, out); break;
    default: raise_error_arg_text(E_INVTYPE, extra_pair_index(c, k), message_type_name(value->flags));
    }
}

// The cell a record stands for.
c_data* record_cell(s_frame_var& r) { return r.cell.is_ref() ? r.cell.target : &r.cell; }

// A passed-on entry into a keyword cell: a tag by copy, a record by reference (a record holding a
// value of its own by copy).
void bind_passed(c_data& cell, const s_passed& e, const s_extra_source& src) {
    if (e.record) {
        if (e.record->cell.is_ref())
            cell.set_ref(e.record->cell.target);
        else
            cell.assign(e.record->cell);
    } else {
        // The callee gets a copy of the tag, so its changes do not reach the caller's structure.
        cell.undef();
        get_tag(*src.value, uint32_t(e.tag), cell);
    }
}

// Which of the last pairs are extra keywords.
enum e_extra_pair { PAIR_ORDINARY, PAIR_EXTRA, PAIR_PREFIX, PAIR_STRICT };

e_extra_pair classify(const c_machine& m, const char* name) {
    // Asked only about pairs that the call counts as extra, so a name that is neither full form is
    // taken as a shortened _EXTRA.
    if (is_name(name, m.name_extra)) return PAIR_EXTRA;
    if (is_name(name, m.name_strict_extra)) return PAIR_STRICT;
    return PAIR_PREFIX;
}

}  // namespace

c_data** value_buffer(c_machine&, int32_t nkw) {
    std::vector<c_data*>& store = value_store();
    if (store.size() < size_t(nkw)) store.resize(size_t(nkw));
    return store.data();
}

// ---- user routines ---------------------------------------------------------------------------------

namespace {

bool user_cache_valid(const s_keyword_call& c, const c_module& callee) {
    return calls_detail::user_keyword_cache_valid(c.call, c.npos, callee);
}

void store_user_cache(const s_keyword_call& c, const c_module& callee, bool kept) {
    // Routine index and compile stamp identify the callee for which the slots hold. Both callers
    // store them after matching all pairs, so an error part-way does not mark half-written slots
    // as valid.
    code_unit& cache = cache_unit(c);
    cache.set_i32(keyword_cache::user_routine_word, c.call[call_layout::routine_unit].routine_index());
    cache.word[keyword_cache::user_stamp_word] = callee.compile_stamp;
    cache.word[keyword_cache::user_kept_word] = kept ? 1u : 0u;
}

}  // namespace

void user_keywords(c_machine& m, c_module& callee, c_data* vars, const s_keyword_call& c) {
    if (!user_cache_valid(c, callee)) {
        // Every pair must find a slot here, as this path has nowhere to put the rest. COL and
        // COLOR selecting one keyword raise E_KEYDUP.
        const uint32_t count = matchable_count(callee);
        s_seen_bits seen(m, count);
        for (int32_t k = 0; k < c.nkw; ++k) {
            const char* name = pair_name(c, k);
            const int32_t slot = match_name(callee, count, name);
            if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, name);
            if (slot < 0) raise_error_text(E_KEYNO, name);
            if (seen.test_and_set(uint32_t(slot))) raise_error_text(E_KEYDUP, name);
            name_unit(c, k).set_i32(keyword_slot_word, slot);
        }
        store_user_cache(c, callee, false);
    }
    // Binding starts after all names are resolved, so a wrong name raises before any keyword value
    // has been consumed.
    c_data* keyword_cells = vars + callee.first_keyword_cell;
    for (int32_t k = 0; k < c.nkw; ++k)
        bind_argument(keyword_cells[name_unit(c, k).i32(keyword_slot_word)], *c.values[k]);
}

void user_args(c_machine& m, c_module& callee, c_data* vars, const s_keyword_call& c) {
    const s_extra_counts ec = extra_counts_of(c.call);
    const uint32_t extra_kind = callee.extra_kind;
    // Five pairs with two extras leave pairs 0 to 2 ordinary. The limit to nkw keeps the ordinary
    // count from going negative.
    const int32_t extras = int32_t(std::min<uint32_t>(ec.total(), uint32_t(c.nkw)));
    int32_t ordinary = c.nkw - extras;

    // 1. The extra keywords of the call.
    // A routine without keywords takes no passed-on ones: the message names the extra keyword given.
    if (extras > 0 && callee.keyword_count == 0 && extra_kind == EXTRA_NONE) raise_error_text(E_KEYNO, pair_name(c, ordinary));
    if (ec.strict > 1) raise_error_text(E_KEYDUP, "_STRICT_EXTRA");
    if (ec.exact > 1) raise_error_text(E_KEYDUP, "_EXTRA");
    // Strictness matters only without an extra formal, because such a formal accepts names that
    // match no keyword.
    const bool strict = ec.strict > 0 && extra_kind == EXTRA_NONE;
    int32_t extra_pair = -1, prefix_pair = -1;
    std::vector<int32_t> prefix_pairs;
    for (int32_t k = ordinary; k < c.nkw; ++k) {
        switch (classify(m, pair_name(c, k))) {
        case PAIR_EXTRA: case PAIR_STRICT: extra_pair = k; break;
        default:
            // A plain _EXTRA callee has a single formal to fill, so a second shortened name is a
            // duplicate.
            if (extra_kind == EXTRA_PLAIN && prefix_pair >= 0) raise_error_text(E_KEYDUP, pair_name(c, k));
            prefix_pair = k;
            prefix_pairs.push_back(k);
            break;
        }
    }
    // A _REF_EXTRA callee takes the prefixes as ordinary keywords; a callee without an extra
    // formal ignores them.
    std::vector<int32_t> pairs;  // the ordinary pairs in call order
    for (int32_t k = 0; k < ordinary; ++k) pairs.push_back(k);
    if (extra_kind == EXTRA_REF) pairs.insert(pairs.end(), prefix_pairs.begin(), prefix_pairs.end());
    // A defined _EXTRA or _STRICT_EXTRA value wins over a shortened name. Without one, the
    // shortened pair becomes the source, and its entries go straight to the formal without being
    // matched against the callee's keywords.
    bool all_to_formal = false;
    int32_t source_pair = extra_pair;
    if (extra_kind == EXTRA_PLAIN && prefix_pair >= 0) {
        const bool defined_extra = extra_pair >= 0 && peek(c.values[extra_pair])->is_defined();
        if (!defined_extra) {
            source_pair = prefix_pair;
            all_to_formal = true;
        }
    }
    s_extra_source source;
    if (source_pair >= 0) {
        // The callee's frame is already current, so the records behind a _REF_EXTRA string are in
        // the frame below. The bottom frame serves as its own caller.
        const s_call_frame* caller = m.frame > m.frames ? m.frame - 1 : m.frame;
        collect_extra(m, caller, c, source_pair, source);
    }

    // 3. Ordinary pairs: matched (or taken from the cache), the unmatched ones kept for the formal.
    const uint32_t count = matchable_count(callee);
    const bool cached = user_cache_valid(c, callee);
    std::vector<int32_t> kept;  // pairs for the extra formal, in call order
    {
        // The inner scope ends the use of these bits before filled takes over the same words.
        s_seen_bits seen(m, count);
        bool any_kept = false;
        for (int32_t k : pairs) {
            const char* name = pair_name(c, k);
            int32_t slot;
            if (cached) {
                slot = name_unit(c, k).i32(keyword_slot_word);
            } else {
                slot = match_name(callee, count, name);
                if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, name);
                if (slot >= 0 && seen.test_and_set(uint32_t(slot))) raise_error_text(E_KEYDUP, name);
                if (slot < 0 && (extra_kind == EXTRA_NONE || strict)) raise_error_text(E_KEYNO, name);
                // A pair without a slot is recorded too, so a cached execution can route it to the
                // extra formal without matching again.
                name_unit(c, k).set_i32(keyword_slot_word, slot < 0 ? keyword_unmatched : slot);
            }
            if (slot >= 0) continue;
            any_kept = true;
            // An undefined value is not made into a structure tag. For _REF_EXTRA it is kept,
            // since the callee may define the variable through the reference.
            if (extra_kind == EXTRA_PLAIN && !peek(c.values[k])->is_defined()) {
                c.values[k]->undef_temp();
                continue;
            }
            kept.push_back(k);
        }
        if (!cached) store_user_cache(c, callee, any_kept);
    }

    // 4. The extra formal starts empty.
    c_data* formal = extra_formal_cell(callee, vars);
    if (formal) formal->undef();

    // 5. Passed-on keywords: bound to matching keywords (winning over explicit ones), else to the
    // extra formal.
    c_data* keyword_cells = vars + callee.first_keyword_cell;
    // From here the shared words mark slots filled by passed-on entries, which the loop over the
    // ordinary pairs consults.
    s_seen_bits filled(m, count);
    std::vector<const s_passed*> replacing, others;  // entries for the formal
    std::vector<const char*> passed_names;
    for (const s_passed& e : source.entries) {
        if (is_name(e.name, m.name_extra) || is_name(e.name, m.name_ref_extra)) continue;
        int32_t slot = all_to_formal ? keyword_no_match : match_name(callee, count, e.name);
        if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, e.name);
        if (slot >= 0) {
            // Two entries for one slot, such as tags COL and COLOR, are an error, whereas an
            // explicit COLOR is merely overridden.
            if (filled.test_and_set(uint32_t(slot))) raise_error_text(E_KEYDUP, e.name);
            bind_passed(keyword_cells[slot], e, source);
            continue;
        }
        if (strict) raise_error_text(E_KEYNO, e.name);
        if (!formal) continue;
        if (extra_kind == EXTRA_PLAIN && e.record && !record_cell(*e.record)->is_defined()) continue;
        // Names are compared by pointer; the first entry of a name stays and repeats are passed
        // over.
        if (std::find(passed_names.begin(), passed_names.end(), e.name) != passed_names.end()) continue;
        passed_names.push_back(e.name);
        // A passed-on entry also beats an explicit pair meant for the formal, and moves behind the
        // remaining pairs: explicit A and B with passed-on A and C give the order B, A, C.
        auto same = std::find_if(kept.begin(), kept.end(), [&](int32_t k) { return pair_name(c, k) == e.name; });
        if (same != kept.end()) {
            c.values[*same]->undef_temp();
            kept.erase(same);
            replacing.push_back(&e);
        } else {
            others.push_back(&e);
        }
    }
    // This must follow the passed-on entries, so that filled is complete. With COLOR=1 and
    // _EXTRA={COLOR:2} the cell keeps 2, and the explicit value is released if temporary.
    for (int32_t k : pairs) {
        const int32_t slot = name_unit(c, k).i32(keyword_slot_word);
        if (slot < 0) continue;
        if (filled.test(uint32_t(slot)))
            c.values[k]->undef_temp();
        else
            bind_argument(keyword_cells[slot], *c.values[k]);
    }

    // 6. The extra formal.
    const size_t n = kept.size() + replacing.size() + others.size();
    // With nothing to deliver, the formal stays undefined instead of becoming an empty structure
    // or string.
    if (!formal || n == 0) return;
    std::vector<const s_passed*> passed(replacing);
    passed.insert(passed.end(), others.begin(), others.end());
    if (extra_kind == EXTRA_PLAIN) {
        // Tag values: the kept pairs' cells, then copies of the passed-on entries.
        std::unique_ptr<c_data[]> copies(new c_data[passed.size()]);
        std::vector<const c_data*> values;
        std::vector<const char*> names;
        for (int32_t k : kept) {
            names.push_back(pair_name(c, k));
            // peek leaves temporaries alone, because their values are read twice below: to
            // describe the tags and to fill them.
            values.push_back(peek(c.values[k]));
        }
        for (size_t i = 0; i < passed.size(); ++i) {
            const s_passed& e = *passed[i];
            names.push_back(e.name);
            if (e.record) {
                values.push_back(record_cell(*e.record));
            } else {
                get_tag(*source.value, uint32_t(e.tag), copies[i]);
                values.push_back(&copies[i]);
            }
        }
        // Declared after copies, so it runs while the cells still exist, also when building the
        // descriptor or storing the tags raises.
        struct s_release {
            c_data* cells;
            size_t n;
            ~s_release() {
                for (size_t i = 0; i < n; ++i) cells[i].undef();
            }
        } release_copies{copies.get(), passed.size()};
        c_struct_desc* desc = c_struct_desc::create_anonymous();
        try {
            desc->reserve_tags(uint32_t(n));
            for (size_t i = 0; i < n; ++i) desc->add_named_tag(names[i], *values[i]);
            desc->finish();
        } catch (...) {
            // The formal has not received the descriptor yet, so a failure must destroy it here.
            c_struct_desc::destroy(desc);
            throw;
        }
        // Zeroed first: texts, structures and handles are assigned into the tags, which must hold
        // valid empty values.
        formal->set_struct(desc);
        // Names and values were filled in step, so tag i takes values[i]. Temporaries are released
        // only after this copy.
        store_tags_from_cells(*formal, uint32_t(n), const_cast<c_data* const*>(values.data()));
        for (int32_t k : kept) c.values[k]->undef_temp();
        return;
    }
    // _REF_EXTRA: the names, and one frame record per name.
    const uint32_t first = m.frame_vars.size;
    formal->make_vector(STRING, int64_t(n), false);
    // This index runs on through both loops, keeping string element i beside record first + i, the
    // pairing that collect_records tries first.
    uint32_t i = 0;
    auto put_name = [&](const char* name) {
        c_string<32>* s = static_cast<c_string<32>*>(element_address(*formal, int64_t(i++)));
        s->assign(name, text_length(name));
    };
    for (int32_t k : kept) {
        const char* name = pair_name(c, k);
        put_name(name);
        s_frame_var& r = m.frame_vars.push();
        r.name = name;
        // The record refers to a variable where it can and otherwise holds the value itself.
        c_data* v = c.values[k];
        if (v->is_ref()) {
            r.cell.set_ref(v->target);
            if (v->is_temp()) v->forget();
        } else if (passed_by_reference(*v)) {
            r.cell.set_ref(v);
        } else {
            r.cell.assign_or_take(*v);
        }
    }
    for (const s_passed* e : passed) {
        put_name(e->name);
        s_frame_var& r = m.frame_vars.push();
        r.name = e->name;
        // Referring to the variable behind the caller's record lets a keyword forwarded through
        // several routines still reach the original. A tag is copied into the record instead.
        if (e->record)
            r.cell.set_ref(record_cell(*e->record));
        else
            get_tag(*source.value, uint32_t(e->tag), r.cell);
    }
    // The frame claims the records once all are filled; collect_records needs this flag and range
    // when the routine forwards its extras.
    m.frame->flags |= FRAME_OWNS_EXTRA;
    m.frame->first_extra = int32_t(first);
    m.frame->extra_count = int32_t(n);
}

// ---- built-in routines -----------------------------------------------------------------------------

uint32_t system_args(c_machine& m, c_syscall& routine, const s_keyword_call& c) {
    const s_extra_counts ec = extra_counts_of(c.call);
    const bool any_keyword = (routine.call_flags & CALL_ANY_KEYWORD) != 0;
    const uint32_t extra_like = ec.exact + ec.prefix;
    // A built-in routine takes one extra pair in all. One _EXTRA with one _STRICT_EXTRA is
    // reported under the strict name, two shortened forms under _EXTRA.
    if (extra_like + ec.strict > 1) raise_error_text(E_KEYDUP, extra_like >= 2 ? "_EXTRA" : "_STRICT_EXTRA");
    // Under CALL_ANY_KEYWORD an extra pair is handed over as written, like the other keywords, and
    // is not expanded.
    const int32_t extras = any_keyword ? 0 : int32_t(std::min<uint32_t>(ec.total(), uint32_t(c.nkw)));
    const int32_t ordinary = c.nkw - extras;
    const bool strict = ec.strict > 0;
    // An _EXTRA pair names no slot unless an error about its own value gives it one.
    for (int32_t k = ordinary; k < c.nkw; ++k) name_unit(c, k).set_i32(keyword_slot_word, keyword_unmatched);
    s_extra_source source;
    // At most one extra pair is left, and it is the last. Unlike in user_args, m.frame itself is
    // the caller's frame.
    if (extras > 0) collect_extra(m, m.frame, c, c.nkw - 1, source);

    uint32_t slots;
    if (any_keyword) {
        // The names as written, pair j in slot j; the slots are grown to the call first.
        slots = uint32_t(c.nkw);
        reserve_call_buffers(m, uint32_t(c.npos), slots);
        c_vector<const char*>& raw = *m.raw_keywords;
        raw.clear();
        for (int32_t k = 0; k < c.nkw; ++k) {
            raw.push_back(pair_name(c, k));
            name_unit(c, k).set_i32(keyword_slot_word, k);
        }
    } else {
        slots = routine.keyword_count;
        reserve_call_buffers(m, uint32_t(c.npos), slots);
        code_unit& cache = cache_unit(c);
        // The flag is set only after the whole loop, so a call that raised is matched again next
        // time.
        if (cache.word[keyword_cache::system_flag_word] == 0) {
            const uint32_t count = std::min<uint32_t>(slots, uint32_t(routine.keywords.size));
            s_seen_bits seen(m, count);
            for (int32_t k = 0; k < ordinary; ++k) {
                const char* name = pair_name(c, k);
                const int32_t slot = match_name(routine, count, name);
                if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, name);
                if (slot < 0) raise_error_text(E_KEYNO, name);
                if (seen.test_and_set(uint32_t(slot))) raise_error_text(E_KEYDUP, name);
                name_unit(c, k).set_i32(keyword_slot_word, slot);
            }
            cache.word[keyword_cache::system_flag_word] = 1;
        }
    }
    c_data** slot_cells = m.keyword_slots;
    // A null slot means that the keyword was not given, so pointers left by earlier calls must go.
    for (uint32_t s = 0; s < slots; ++s) slot_cells[s] = nullptr;
    for (int32_t k = 0; k < ordinary; ++k) {
        const int32_t slot = name_unit(c, k).i32(keyword_slot_word);
        if (slot >= 0)
            slot_cells[slot] = argument_for(m, routine.call_flags, keyword_value(c, k), m.literal_keyword_base + uint32_t(slot));
    }
    uint32_t result = 0;
    const uint32_t count = std::min<uint32_t>(slots, uint32_t(routine.keywords.size));
    for (const s_passed& e : source.entries) {
        if (is_name(e.name, m.name_extra) || is_name(e.name, m.name_strict_extra)) continue;
        // These entries overwrite slots set by explicit pairs, so this loop has to come second.
        const int32_t slot = match_name(routine, count, e.name);
        if (slot == keyword_ambiguous) raise_error_text(E_KEYAMB, e.name);
        if (slot < 0) {
            if (strict) raise_error_text(E_KEYNO, e.name);
            continue;
        }
        if (e.record) {
            // The routine receives the caller's variable itself, and BIND_REFERRED reports this.
            slot_cells[slot] = record_cell(*e.record);
            result |= BIND_REFERRED;
        } else {
            // The copy must outlast this function, so it lives in the machine's cell for the slot,
            // first emptied of any earlier value.
            c_data& copy = m.keyword_temps[slot];
            copy.undef();
            get_tag(*source.value, uint32_t(e.tag), copy);
            slot_cells[slot] = &copy;
            result |= BIND_TAG_COPIES;
        }
    }
    return result;
}

}  // namespace bind_detail

// ---- keyword lists of native callers ---------------------------------------------------------------

namespace {

struct s_native_counts {
    uint32_t exact = 0, prefix = 0, strict = 0;
};

// _EXTRA, _STRICT_EXTRA or a shorter prefix of _EXTRA (at least "_E").
bool extra_family(const c_machine& m, const char* name, s_native_counts* counts) {
    if (bind_detail::is_name(name, m.name_extra)) {
        if (counts) ++counts->exact;
        return true;
    }
    if (bind_detail::is_name(name, m.name_strict_extra)) {
        if (counts) ++counts->strict;
        return true;
    }
    // The full name was handled above, leaving lengths 2 to 5: _EX counts as a prefix, a lone
    // underscore does not.
    const uint32_t n = text_length(name);
    if (n >= 2 && n < 6 && std::memcmp(name, "_EXTRA", n) == 0) {
        if (counts) ++counts->prefix;
        return true;
    }
    return false;
}

}  // namespace

bool check_native_keywords(c_machine& m, const code_unit* call, int32_t count, const code_unit* pairs) {
    s_native_counts counts;
    const char* previous = nullptr;
    bool extras_started = false;
    for (int32_t k = 0; k < count; ++k) {
        const char* name = pairs[2 * k].name();
        if (extra_family(m, name, &counts)) {
            extras_started = true;
            continue;
        }
        // Binding takes the last pairs as the extra ones, so an ordinary name after them fails.
        if (extras_started) return false;
        // Names must rise strictly: A, C passes, while C, A and A, A fail. A repeated name fails
        // even after sorting, which drops nothing.
        if (previous && text_compare(previous, name) >= 0) return false;
        previous = name;
    }
    const s_extra_counts ec = extra_counts_of(call);
    // Binding finds the extra pairs by the call's stored counts, so these must agree with the
    // names too.
    return ec.exact == counts.exact && ec.prefix == counts.prefix && ec.strict == counts.strict;
}

void sort_native_keywords(c_machine& m, code_unit* call, int32_t count, code_unit* pairs) {
    // Pairs are copied out first, so writing back cannot overwrite one not yet read. Extras keep
    // their given order.
    std::vector<std::pair<code_unit, code_unit>> plain, extras;
    s_native_counts counts;
    for (int32_t k = 0; k < count; ++k) {
        auto pair = std::make_pair(pairs[2 * k], pairs[2 * k + 1]);
        (extra_family(m, pair.first.name(), &counts) ? extras : plain).push_back(pair);
    }
    std::sort(plain.begin(), plain.end(),
              [](const auto& a, const auto& b) { return text_compare(a.first.name(), b.first.name()) < 0; });
    plain.insert(plain.end(), extras.begin(), extras.end());
    for (int32_t k = 0; k < count; ++k) {
        pairs[2 * k] = plain[size_t(k)].first;
        pairs[2 * k + 1] = plain[size_t(k)].second;
    }
    code_unit& u = call[call_layout::counts_unit];
    // Two counts share this word, 16 bits each: one exact and two prefixes give 1 + 2 x 65536 =
    // 131073.
    u.word[2] = counts.exact | (counts.prefix << 16);
    u.word[3] = counts.strict;
}

}  // namespace tl
