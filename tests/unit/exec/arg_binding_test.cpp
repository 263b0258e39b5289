// Keyword binding of user and built-in calls on hand-built call instructions: abbreviation rules,
// the errors and their texts, the caches, and keywords passed on through _EXTRA and _REF_EXTRA.
#include "machine_test_util.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/arg_binding.h"
#include "exec/lean_calls.h"
#include "exec/run_loop.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

// A call instruction whose operand units carry their cells (the direct loop's form).
struct call_code {
    std::vector<code_unit> units;
    int32_t npos = 0, nkw = 0;

    call_code(uint32_t op, std::vector<c_data*> positional, std::vector<std::pair<const char*, c_data*>> keywords,
              int32_t routine_index = 7) {
        npos = int32_t(positional.size());
        nkw = int32_t(keywords.size());
        units.resize(size_t(call_layout::call_length(false, npos, nkw)));
        for (auto& u : units) u.clear();
        units[0].set_header(op, int32_t(units.size()));
        units[0].set_length_copy(int32_t(units.size()));
        units[call_layout::routine_unit].set_routine_index(routine_index);
        units[call_layout::count_unit].set_i32(0, call_layout::count_word(npos, nkw));
        code_unit& counts = units[call_layout::counts_unit];
        counts.set_i32(0, npos);
        counts.set_i32(1, nkw);
        for (int32_t i = 0; i < npos; ++i) units[size_t(call_layout::argument_unit(i))].set_cell(positional[size_t(i)]);
        uint32_t exact = 0, prefix = 0, strict = 0;
        for (int32_t k = 0; k < nkw; ++k) {
            const char* name = global_symbols->intern_cstr(keywords[size_t(k)].first, true);
            const std::string n = keywords[size_t(k)].first;
            if (n == "_EXTRA") ++exact;
            else if (n == "_STRICT_EXTRA") ++strict;
            else if (n.size() >= 2 && n.size() < 6 && std::string("_EXTRA").compare(0, n.size(), n) == 0) ++prefix;
            units[size_t(call_layout::keyword_name_unit(npos, k))].set_name(name);
            units[size_t(call_layout::keyword_value_unit(npos, k))].set_cell(keywords[size_t(k)].second);
        }
        counts.word[2] = exact | (prefix << 16);
        counts.word[3] = strict;
    }
    const code_unit* ip() const { return units.data(); }
    int32_t slot_of(int32_t k) const { return units[size_t(call_layout::keyword_name_unit(npos, k))].i32(1); }
};

// "code: message" of the error a call raises, "" when none.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return std::to_string(e.code) + ": " + error_message_text(e, nullptr);
    }
    return "";
}

struct cells {
    std::vector<std::unique_ptr<c_data>> owned;
    c_data* make(uint32_t kind) {
        owned.push_back(std::make_unique<c_data>());
        owned.back()->set_storage_kind(kind);
        return owned.back().get();
    }
    c_data* local_long(int32_t v) {
        c_data* c = make(STORAGE_LOCAL);
        c->set_long(v);
        return c;
    }
    c_data* temp_long(int32_t v) {
        c_data* c = make(STORAGE_TEMP);
        c->set_long(v);
        return c;
    }
    ~cells() {
        for (auto& c : owned) c->undef();
    }
};

// A scalar anonymous structure of LONG tags.
void make_struct(c_data& s, std::vector<std::pair<const char*, int32_t>> tags) {
    c_struct_desc* d = c_struct_desc::create_anonymous();
    std::vector<std::unique_ptr<c_data>> values;
    std::vector<c_data*> pointers;
    for (auto& t : tags) {
        values.push_back(std::make_unique<c_data>());
        values.back()->set_long(t.second);
        pointers.push_back(values.back().get());
        d->add_named_tag(global_symbols->intern_cstr(t.first, true), *values.back());
    }
    d->finish();
    s.set_struct(d);
    fill_tags(s, uint32_t(tags.size()), pointers.data());
}

std::string show(const c_data& c) {
    const c_data& v = c.is_ref() ? *c.target : c;
    if (!v.is_defined()) return v.is_null() ? "!NULL" : "undef";
    if (v.type() == LONG && v.is_scalar()) return std::to_string(v.value.i4);
    if (v.type() == STRUCT) {
        std::string s = "{";
        c_struct_desc* d = v.desc();
        for (uint32_t t = 0; t < d->n_tags; ++t) {
            c_data tag;
            get_tag(const_cast<c_data&>(v), t, tag);
            s += std::string(t ? " " : "") + d->tag_name(t) + ":" + show(tag);
            tag.undef();
        }
        return s + "}";
    }
    if (v.type() == STRING && v.is_array()) {
        std::string s = "[";
        for (int64_t i = 0; i < v.n_elements(); ++i) {
            const c_string<32>* e = static_cast<const c_string<32>*>(element_address(v, i));
            s += std::string(i ? " " : "") + std::string(e->text(), e->length());
        }
        return s + "]";
    }
    return "?";
}

struct BindingTest : MachineTest {
    std::unique_ptr<c_module> callee;
    c_data vars[8];
    cells made;

    void SetUp() override {
        MachineTest::SetUp();
        for (c_data& v : vars) v.set_storage_kind(STORAGE_LOCAL);
    }
    void TearDown() override {
        for (c_data& v : vars) v.undef();
        callee.reset();
        MachineTest::TearDown();
    }
    // A procedure with one positional parameter and the given keywords (variables 1 onward).
    void define(std::vector<const char*> keywords, uint32_t extra = EXTRA_NONE, uint32_t stamp = 1) {
        callee = std::make_unique<c_module>(name("CALLEE"), routine_kind_procedure);
        for (const char* k : keywords) callee->keywords.push_back(global_symbols->intern_cstr(k, true));
        callee->keyword_count = uint32_t(keywords.size());
        callee->positional_count = 1;
        callee->first_keyword_cell = 1;
        callee->extra_kind = extra;
        callee->extra_index = uint32_t(keywords.size());
        callee->compile_stamp = stamp;
    }
    void bind(const call_code& c, bool full) {
        if (full)
            bind_user_args<direct_operands>(*machine, *callee, vars, c.ip(), c.npos, c.nkw);
        else
            calls_detail::bind_call_keywords<direct_operands>(*machine, *callee, vars, c.ip(), c.npos, c.nkw);
    }
};

TEST_F(BindingTest, AbbreviationsAndErrors) {
    struct row {
        std::vector<const char*> written;
        std::string expected;  // keyword variables 1..3 after binding, or the error
    } rows[] = {
        {{"ALPHA"}, "1 undef undef"},  // the exact name beats its longer relative
        {{"ALPHAB"}, "undef 1 undef"},
        {{"alphabet", "b"}, "undef 1 2"},
        {{"ALPH"}, "82: ambiguous keyword: ALPH"},
        {{"ALPHA", "ALPHA"}, "84: duplicate keyword: ALPHA"},
        {{"ALPHAB", "ALPHABE"}, "84: duplicate keyword: ALPHABE"},
        {{"GAMMA"}, "85: keyword not allowed: GAMMA"},
    };
    for (const row& r : rows) {
        for (bool full : {false, true}) {
            define({"ALPHA", "ALPHABET", "BETA"});
            for (c_data& v : vars) v.undef();
            std::vector<std::pair<const char*, c_data*>> kws;
            for (size_t i = 0; i < r.written.size(); ++i) kws.push_back({r.written[i], made.local_long(int32_t(i + 1))});
            call_code c(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, kws);
            std::string got = error_of([&] { bind(c, full); });
            if (got.empty()) got = show(vars[1]) + " " + show(vars[2]) + " " + show(vars[3]);
            EXPECT_EQ(got, r.expected) << r.written[0] << (full ? " (full)" : " (simple)");
        }
    }
}

TEST_F(BindingTest, VariablesByReferenceTemporariesTakenOver) {
    define({"A", "B"});
    c_data* variable = made.local_long(5);
    c_data* temporary = made.temp_long(6);
    call_code c(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, {{"A", variable}, {"B", temporary}});
    bind(c, false);
    EXPECT_TRUE(vars[1].is_ref());
    EXPECT_EQ(vars[1].target, variable);
    EXPECT_FALSE(vars[2].is_ref());
    EXPECT_EQ(show(vars[2]), "6");
    EXPECT_FALSE(temporary->is_defined());
}

TEST_F(BindingTest, CacheFollowsRecompilation) {
    define({"ALPHA", "BETA"}, EXTRA_NONE, 1);
    call_code c(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, {{"AL", made.local_long(1)}, {"BE", made.local_long(2)}});
    bind(c, false);
    EXPECT_EQ(c.slot_of(0), 0);
    EXPECT_EQ(c.slot_of(1), 1);
    // The second run binds through the matched slots.
    for (c_data& v : vars) v.undef();
    bind(c, false);
    EXPECT_EQ(show(vars[1]), "1");
    EXPECT_EQ(show(vars[2]), "2");
    // Recompiled with the keywords reordered: the stamp changes and the names match again.
    for (c_data& v : vars) v.undef();
    define({"BETA", "ALPHA"}, EXTRA_NONE, 2);
    bind(c, false);
    EXPECT_EQ(show(vars[1]), "2");
    EXPECT_EQ(show(vars[2]), "1");
    EXPECT_EQ(c.slot_of(0), 1);
}

TEST_F(BindingTest, ExtraStructures) {
    struct row {
        const char* extra;       // the extra keyword written
        uint32_t formal;         // the callee's extra formal
        bool explicit_beta;      // BETA=1 also written
        std::string expected;    // ALPHA BETA and the formal, or the error
    } rows[] = {
        {"_EXTRA", EXTRA_NONE, true, "undef 5"},                     // the tag wins over BETA=1; GAMMA dropped
        {"_EXTRA", EXTRA_NONE, false, "undef 5"},
        {"_STRICT_EXTRA", EXTRA_NONE, false, "85: keyword not allowed: GAMMA"},
        {"_EXTRA", EXTRA_PLAIN, true, "undef 5 {GAMMA:7}"},          // unmatched tags go to the formal
        {"_EXTRA", EXTRA_REF, false, "undef 5 [GAMMA]"},
    };
    for (const row& r : rows) {
        for (c_data& v : vars) v.undef();
        define({"ALPHA", "BETA"}, r.formal);
        if (r.formal == EXTRA_PLAIN) callee->keywords.push_back(name("_EXTRA"));
        if (r.formal == EXTRA_REF) callee->keywords.push_back(name("_REF_EXTRA"));
        if (r.formal) callee->keyword_count = 3;
        c_data* s = made.make(STORAGE_LOCAL);
        make_struct(*s, {{"BETA", 5}, {"GAMMA", 7}});
        std::vector<std::pair<const char*, c_data*>> kws;
        if (r.explicit_beta) kws.push_back({"BETA", made.local_long(1)});
        kws.push_back({r.extra, s});
        call_code c(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, kws);
        machine->push_frame(nullptr);  // the callee's frame, as the call instruction makes it
        std::string got = error_of([&] { bind(c, true); });
        if (got.empty()) {
            got = show(vars[1]) + " " + show(vars[2]);
            if (r.formal) got += " " + show(vars[3]);
        }
        machine->pop_frame();
        EXPECT_EQ(got, r.expected) << r.extra << " formal " << r.formal;
    }
}

TEST_F(BindingTest, UndefinedExtraPassesNothing) {
    define({"ALPHA"});
    call_code c(OP_USERPRO, {&machine->constant(CONST_UNDEF)},
                {{"ALPHA", made.local_long(1)}, {"_EXTRA", made.make(STORAGE_LOCAL)}});
    machine->push_frame(nullptr);
    bind(c, true);
    machine->pop_frame();
    EXPECT_EQ(show(vars[1]), "1");
}

TEST_F(BindingTest, ExtraOfWrongTypeAndTwoExtras) {
    define({"ALPHA"});
    call_code wrong(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, {{"_EXTRA", made.local_long(3)}});
    machine->push_frame(nullptr);
    EXPECT_EQ(error_of([&] { bind(wrong, true); }).substr(0, 3), "77:");
    call_code twice(OP_USERPRO, {&machine->constant(CONST_UNDEF)},
                    {{"_EXTRA", made.make(STORAGE_LOCAL)}, {"_EXTRA", made.make(STORAGE_LOCAL)}});
    EXPECT_EQ(error_of([&] { bind(twice, true); }), "84: duplicate keyword: _EXTRA");
    machine->pop_frame();
}

// A _REF_EXTRA formal records the caller's variables; passing its names on through _EXTRA binds
// the next callee's keyword to the same variable.
TEST_F(BindingTest, RefExtraPassesVariablesOn) {
    define({"ALPHA", "_REF_EXTRA"}, EXTRA_REF);
    c_data* caller_var = made.local_long(42);
    call_code first(OP_USERPRO, {&machine->constant(CONST_UNDEF)}, {{"COLOR", caller_var}});
    machine->push_frame(nullptr);
    bind(first, true);
    EXPECT_EQ(show(vars[2]), "[COLOR]");
    EXPECT_TRUE(machine->frame->flags & FRAME_OWNS_EXTRA);
    EXPECT_EQ(machine->frame->extra_count, 1);

    // Inside the callee: a call of a routine with keyword COLOR, _EXTRA = the formal's names.
    c_data names;
    names.set_storage_kind(STORAGE_LOCAL);
    names.assign(vars[2]);
    c_data inner[4];
    std::unique_ptr<c_module> next = std::make_unique<c_module>(name("NEXT"), routine_kind_procedure);
    next->keywords.push_back(name("COLOR"));
    next->keyword_count = 1;
    next->compile_stamp = 1;
    call_code second(OP_USERPRO, {}, {{"_EXTRA", &names}});
    machine->push_frame(nullptr);
    bind_user_args<direct_operands>(*machine, *next, inner, second.ip(), second.npos, second.nkw);
    EXPECT_TRUE(inner[0].is_ref());
    EXPECT_EQ(inner[0].target, caller_var);
    machine->pop_frame();
    machine->pop_frame();
    EXPECT_EQ(machine->frame_vars.size, uint32_t(frame_vars_reserved));
    names.undef();
    for (c_data& v : inner) v.undef();
}

// ---- built-in routines ----

struct SystemBindingTest : BindingTest {
    c_syscall routine;
    void SetUp() override {
        BindingTest::SetUp();
        machine->push_run_level();
    }
    void keywords(std::vector<const char*> list, uint32_t flags = 0) {
        routine.keywords.clear();
        for (const char* k : list) routine.keywords.push_back(global_symbols->intern_cstr(k, true));
        routine.keyword_count = uint32_t(list.size());
        routine.call_flags = flags;
    }
    uint32_t bind(const call_code& c) {
        return bind_system_args<direct_operands>(*machine, routine, c.ip(), c.npos, c.nkw);
    }
};

TEST_F(SystemBindingTest, SlotsAndErrors) {
    struct row {
        std::vector<const char*> written;
        std::string expected;  // slots 0..2, or the error
    } rows[] = {
        {{"COLOR"}, "1 undef undef"},
        {{"COLORS", "TH"}, "undef 1 2"},
        {{"COL"}, "82: ambiguous keyword: COL"},
        {{"THICK", "THI"}, "84: duplicate keyword: THI"},
        {{"XYZ"}, "85: keyword not allowed: XYZ"},
    };
    for (const row& r : rows) {
        keywords({"COLOR", "COLORS", "THICK"});
        std::vector<std::pair<const char*, c_data*>> kws;
        for (size_t i = 0; i < r.written.size(); ++i) kws.push_back({r.written[i], made.local_long(int32_t(i + 1))});
        call_code c(OP_SYSPRO, {}, kws);
        std::string got = error_of([&] { bind(c); });
        if (got.empty()) {
            for (int s = 0; s < 3; ++s) {
                c_data* slot = machine->keyword_slots[s];
                got += std::string(s ? " " : "") + (slot ? show(*slot) : "undef");
            }
        }
        EXPECT_EQ(got, r.expected) << r.written[0];
    }
}

TEST_F(SystemBindingTest, CachedAfterTheFirstCall) {
    keywords({"COLOR", "THICK"});
    call_code c(OP_SYSPRO, {}, {{"TH", made.local_long(3)}});
    bind(c);
    EXPECT_EQ(c.slot_of(0), 1);
    // A wrong slot planted in the cache is used as it stands: the names are not matched again.
    c.units[size_t(call_layout::keyword_name_unit(0, 0))].set_i32(1, 0);
    bind(c);
    ASSERT_NE(machine->keyword_slots[0], nullptr);
    EXPECT_EQ(machine->keyword_slots[1], nullptr);
}

TEST_F(SystemBindingTest, ExtraTagsAreCopiedIntoKeywordTemporaries) {
    keywords({"COLOR", "THICK"});
    c_data* s = made.make(STORAGE_LOCAL);
    make_struct(*s, {{"THICK", 9}, {"NOISE", 1}});
    call_code c(OP_SYSPRO, {}, {{"THICK", made.local_long(3)}, {"_EXTRA", s}});
    EXPECT_EQ(bind(c), uint32_t(BIND_TAG_COPIES));
    ASSERT_NE(machine->keyword_slots[1], nullptr);
    EXPECT_EQ(machine->keyword_slots[1], &machine->keyword_temps[1]);
    EXPECT_EQ(show(*machine->keyword_slots[1]), "9");
    call_code strict(OP_SYSPRO, {}, {{"_STRICT_EXTRA", s}});
    EXPECT_EQ(error_of([&] { bind(strict); }), "85: keyword not allowed: NOISE");
}

TEST_F(SystemBindingTest, AnyKeywordRoutineGrowsItsSlots) {
    keywords({}, CALL_ANY_KEYWORD);
    std::vector<std::pair<const char*, c_data*>> kws;
    const char* written[] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"};
    for (int i = 0; i < 9; ++i) kws.push_back({written[i], made.local_long(i)});
    call_code c(OP_SYSPRO, {}, kws);
    bind(c);
    ASSERT_GE(machine->run_level_current->keyword_capacity, 9u);
    ASSERT_EQ(machine->raw_keywords->size, 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(show(*machine->keyword_slots[i]), std::to_string(i));
        EXPECT_STREQ(machine->raw_keywords->at(uint64_t(i)), written[i]);
    }
}

TEST_F(SystemBindingTest, NativeKeywordLists) {
    struct row {
        std::vector<const char*> names;
        bool in_order;
    } rows[] = {
        {{"A", "AB", "B"}, true},
        {{"B", "A"}, false},
        {{"A", "A"}, false},
        {{"A", "_EXTRA"}, true},
        {{"_EXTRA", "A"}, false},
    };
    for (const row& r : rows) {
        std::vector<std::pair<const char*, c_data*>> kws;
        for (const char* n : r.names) kws.push_back({n, made.local_long(0)});
        call_code c(OP_SYSPRO, {}, kws);
        const code_unit* pairs = c.ip() + call_layout::keyword_name_unit(0, 0);
        EXPECT_EQ(check_native_keywords(*machine, c.ip(), c.nkw, pairs), r.in_order) << r.names[0];
        sort_native_keywords(*machine, c.units.data(), c.nkw,
                             c.units.data() + call_layout::keyword_name_unit(0, 0));
        if (r.names.size() == 2 && std::string(r.names[0]) == r.names[1]) continue;
        EXPECT_TRUE(check_native_keywords(*machine, c.ip(), c.nkw, pairs)) << r.names[0];
    }
    // Wrong extra counts fail the check too.
    call_code c(OP_SYSPRO, {}, {{"A", made.local_long(0)}, {"_EXTRA", made.local_long(0)}});
    c.units[call_layout::counts_unit].word[2] = 0;
    EXPECT_FALSE(check_native_keywords(*machine, c.ip(), c.nkw, c.ip() + call_layout::keyword_name_unit(0, 0)));
}

TEST(BindArgument, ByKind) {
    c_data formal, variable, temporary, literal, reference;
    formal.set_storage_kind(STORAGE_LOCAL);
    variable.set_storage_kind(STORAGE_LOCAL);
    variable.set_long(1);
    temporary.set_storage_kind(STORAGE_TEMP);
    temporary.set_long(2);
    literal.set_storage_kind(STORAGE_LITERAL);
    literal.set_long(3);
    reference.set_storage_kind(STORAGE_TEMP);
    reference.set_ref(&variable);

    bind_argument(formal, variable);
    EXPECT_TRUE(formal.is_ref() && formal.target == &variable);
    bind_argument(formal, temporary);
    EXPECT_EQ(formal.value.i4, 2);
    EXPECT_FALSE(temporary.is_defined());
    EXPECT_EQ(formal.storage_kind(), uint32_t(STORAGE_LOCAL));
    bind_argument(formal, literal);
    EXPECT_EQ(formal.value.i4, 3);
    EXPECT_TRUE(literal.is_defined());
    bind_argument(formal, reference);
    EXPECT_TRUE(formal.is_ref() && formal.target == &variable);
    EXPECT_FALSE(reference.is_ref());  // a temporary reference is consumed
    formal.undef();
    variable.undef();
    literal.undef();
}

}  // namespace
}  // namespace tl::test
