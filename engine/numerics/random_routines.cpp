/*
 * Fills a scalar or array with random variates of one chosen distribution. Both entry points call
 * run_random with their default; keywords may replace it, and the choice also settles the result
 * type. The keywords are validated before the generator is seeded, the seed is read before the
 * result is built, and the generator's state is written back to a seed variable at the end. The
 * generator belongs to the machine, so its sequence continues from call to call unless a seed
 * resets it.
 */
#include "numerics/random_routines.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/random_mt.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tl {

const char* const kw_random[] = {"binomial", "double", "gamma",  "long",
                                 "normal",   "poisson", "ulong", "uniform", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

// The slots follow the order of kw_random; a keyword added to one has to go into the same place in
// the other.
enum : int32_t {
    KW_BINOMIAL,
    KW_DOUBLE,
    KW_GAMMA,
    KW_LONG,
    KW_NORMAL,
    KW_POISSON,
    KW_ULONG,
    KW_UNIFORM,
};

enum e_variate : int32_t { V_UNIFORM, V_NORMAL, V_BINOMIAL, V_GAMMA, V_POISSON, V_LONG, V_ULONG };

// The parameter fields have meaning just for their own kind; the others keep their zero defaults.
struct s_variate_choice {
    e_variate kind;
    int32_t binomial_n = 0;
    double binomial_p = 0;
    int32_t gamma_order = 0;
    double poisson_mean = 0;
};

constexpr int32_t keyword_position(int32_t slot) { return -(slot + 1); }

// A keyword passed with an undefined variable counts as not given.
c_data* defined_keyword(c_arg& arg, int32_t slot) {
    c_data* k = keyword(arg, slot);
    return k && k->is_defined() ? k : nullptr;
}

// A 32-bit truncation that never meets an undefined cast: outside the range gives the smallest.
int32_t truncate_i4(double v) {
    // A NaN fails both comparisons and also gives INT32_MIN. A binomial count of 3e9 therefore
    // becomes negative and is refused by the caller's range check, while 2147483647.9 truncates to
    // 2147483647.
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
}

// Every given keyword is validated, even one a later rule overrides. A NaN probability or a
// non-finite mean is refused too: the variates would never be accepted.
s_variate_choice choose_variate(c_arg& arg, e_variate default_kind) {
    s_variate_choice choice{default_kind};
    // The blocks run from weakest to strongest, each overwriting kind: NORMAL or UNIFORM, then
    // BINOMIAL, GAMMA, POISSON, and last LONG or ULONG. GAMMA given together with POISSON yields
    // Poisson variates.
    const int32_t shape = routine_args::exclusive_keyword_pair(arg, KW_NORMAL, KW_UNIFORM);
    if (shape == 1) choice.kind = V_NORMAL;
    else if (shape == 2) choice.kind = V_UNIFORM;
    if (c_data* b = defined_keyword(arg, KW_BINOMIAL)) {
        const int32_t at = keyword_position(KW_BINOMIAL);
        check_array(*b, at);
        check_n_elements(*b, 2, at);
        c_byte_buffer scratch;
        const double* v = static_cast<const double*>(data_as_type(*b, DOUBLE, scratch, 0));
        // Both values are copied out before the scratch buffer is released, since v may point into
        // it. The release in turn comes before the check that may raise.
        choice.binomial_n = truncate_i4(v[0]);
        choice.binomial_p = v[1];
        scratch.release();
        if (choice.binomial_n <= 0 || std::isnan(choice.binomial_p) || choice.binomial_p < 0 || choice.binomial_p > 1) raise_error_arg(E_RANGE, at);
        choice.kind = V_BINOMIAL;
    }
    if (c_data* g = defined_keyword(arg, KW_GAMMA)) {
        const int32_t at = keyword_position(KW_GAMMA);
        choice.gamma_order = to_i4_strict(*g, at);
        if (choice.gamma_order <= 0) raise_error_arg(E_RANGE, at);
        choice.kind = V_GAMMA;
    }
    if (c_data* p = defined_keyword(arg, KW_POISSON)) {
        const int32_t at = keyword_position(KW_POISSON);
        choice.poisson_mean = to_f8(*p, at);
        if (!std::isfinite(choice.poisson_mean) || choice.poisson_mean <= 0) raise_error_arg(E_RANGE, at);
        choice.kind = V_POISSON;
    }
    const int32_t integer = routine_args::exclusive_keyword_pair(arg, KW_LONG, KW_ULONG);
    if (integer == 1) choice.kind = V_LONG;
    else if (integer == 2) choice.kind = V_ULONG;
    return choice;
}

// A ULONG state record of 628 words in a named variable restores the generator; other numbers
// seed it (one word alone, several by the key procedure); everything else leaves it alone.
void seed_from(c_random& rng, c_data& seed) {
    if (!seed.is_defined()) return;
    const int32_t type = seed.type();
    // All four conditions matter: the same 628 words in a temporary, or in another numeric type,
    // are taken as a seed array instead.
    if (arg_is_variable(&seed) && type == ULONG && seed.is_array() && seed.n_elements() == random_record_words) {
        rng.import_state(static_cast<const uint32_t*>(seed.address()));
        return;
    }
    if (!type_has(type, TYPE_INTEGER) && type != FLOAT && type != DOUBLE && type != COMPLEX && type != DCOMPLEX) return;
    // A longer seed is cut to its first 628 elements.
    const int64_t n = seed.n_elements() < random_record_words ? seed.n_elements() : random_record_words;
    c_byte_buffer scratch;
    const uint32_t* words = static_cast<const uint32_t*>(data_as_type(seed, ULONG, scratch, n));
    // A one-element array seeds exactly as a scalar does.
    if (n == 1) rng.seed(words[0]);
    else rng.seed_array(words, static_cast<int32_t>(n));
    scratch.release();
}

template <class V, class F>
void fill_with(V* out, int64_t n, F&& draw) {
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<V>(draw());
}

// One loop per variate, so the draw is inlined (c_random is final).
template <class V>
void fill(c_random& rng, const s_variate_choice& c, V* out, int64_t n) {
    // Uniform and normal variates have separate generators for each precision; the remaining kinds
    // draw one way and are cast to V by fill_with.
    constexpr bool dbl = std::is_same_v<V, double>;
    switch (c.kind) {
    case V_UNIFORM:
        if constexpr (dbl) fill_with(out, n, [&] { return rng.next_double(); });
        else fill_with(out, n, [&] { return rng.next_float(); });
        break;
    case V_NORMAL:
        if constexpr (dbl) fill_with(out, n, [&] { return rng.normal_f8(); });
        else fill_with(out, n, [&] { return rng.normal_f4(); });
        break;
    case V_BINOMIAL: fill_with(out, n, [&] { return rng.binomial(c.binomial_n, c.binomial_p); }); break;
    case V_GAMMA: fill_with(out, n, [&] { return rng.gamma_int(c.gamma_order); }); break;
    case V_POISSON: fill_with(out, n, [&] { return rng.poisson(c.poisson_mean); }); break;
    // Dropping the lowest bit keeps the value within a signed LONG: 0xFFFFFFFF becomes 2147483647,
    // and no draw is negative.
    case V_LONG: fill_with(out, n, [&] { return rng.next_u32() >> 1; }); break;
    case V_ULONG: fill_with(out, n, [&] { return rng.next_u32(); }); break;
    }
}

void run_random(c_arg& arg, const char* name, e_variate default_kind) {
    c_routine_name_scope scope(arg, name);
    int32_t double_state = -1;
    keyword_flag(keyword(arg, KW_DOUBLE), double_state);
    int32_t type = float_result_type(FLOAT, double_state);
    const s_variate_choice choice = choose_variate(arg, default_kind);
    // The integer kinds override the DOUBLE keyword. This also ties the LONG and ULONG buffers to
    // their own draws, so the float kinds are never written into integer storage.
    if (choice.kind == V_LONG) type = LONG;
    else if (choice.kind == V_ULONG) type = ULONG;

    c_random* rng = routine_args::machine_of(arg).random;
    if (!rng) raise_error_text(E_INTERN, "no random generator");
    c_data& seed = follow(arg.args[0]);
    // Must come before the result is built, because the seed and the result can be the same cell.
    seed_from(*rng, seed);

    c_data& result = *arg.result;
    // Without dimension arguments the result is a scalar, and the loops below run once.
    if (arg.n_args > 1) result.make_array(type, dims_from_positionals(arg, 1), true);  // every element is drawn
    else result.set_scalar_zero(type);
    void* out = result.address();
    const int64_t n = result.n_elements();
    switch (type) {
    case DOUBLE: fill(*rng, choice, static_cast<double*>(out), n); break;
    case LONG: fill(*rng, choice, static_cast<int32_t*>(out), n); break;
    case ULONG: fill(*rng, choice, static_cast<uint32_t*>(out), n); break;
    default: fill(*rng, choice, static_cast<float*>(out), n); break;
    }

    // The variable becomes a ULONG vector of 628 words, which seed_from recognises on the next
    // call and restores, so the sequence carries on. This also holds for a variable that came in
    // undefined. A seed that is the result cell is skipped, or the state would replace the
    // variates.
    if (arg_is_variable(&seed) && &seed != arg.result) {
        const int64_t words = random_record_words;
        seed.make_array_extents(ULONG, 1, &words, false);
        rng->export_state(static_cast<uint32_t*>(seed.address()));
    }
}

}  // namespace

void sf_randomu(c_arg& arg) { run_random(arg, "SF_RANDOMU", V_UNIFORM); }
void sf_randomn(c_arg& arg) { run_random(arg, "SF_RANDOMN", V_NORMAL); }

}  // namespace tl
