// The executor's default random generator: the 32-bit Mersenne Twister MT19937 with its standard
// seeding, regeneration and tempering, plus the 628-word record the language's SEED values hold.
#pragma once

#include <cstdint>

namespace tl {

inline constexpr uint32_t random_default_seed = 1234567890u;
inline constexpr int32_t random_state_words = 624;
// Record: word 0 last seed, word 1 index, words 2 .. 625 the state, 626 and 627 zero.
inline constexpr int32_t random_record_words = 628;

// Interface of the random generators. The distribution words belong to the distribution routines,
// which keep caches and spare deviates there; generators never read them.
class c_random_base {
public:
    virtual void seed(uint32_t s) = 0;
    virtual void seed_array(const uint32_t* words, int32_t count) = 0;
    virtual uint32_t next_u32() = 0;
    virtual float next_float() = 0;   // [0, 1)
    virtual double next_double() = 0;  // [0, 1), 53 random bits
    virtual ~c_random_base() = default;

    // Distribution flags: a FLOAT normal spare is held, a DOUBLE one is held.
    static constexpr uint32_t spare_f4_held = 4u;
    static constexpr uint32_t spare_f8_held = 8u;

    uint32_t dist_flags = 0;
    uint32_t dist_cache_word = 0xffffffffu;
    double dist_cache_value = -1.0;
    double spare_normal = 0.0;     // the DOUBLE normal spare
    float spare_normal_f4 = 0.0f;  // the FLOAT normal spare

    // Non-uniform variates, drawn only through next_float and next_double. The normal ones use
    // the polar method and keep the second value of each pair as the spare of their precision.
    float normal_f4();
    double normal_f8();
    double binomial(int32_t n, double p);
    double binomial_inversion(int32_t n, double p);
    double binomial_btrd(int32_t n, double p);
    double gamma_int(int32_t k);
    double poisson(double mu);
};

class c_random_mt19937 : public c_random_base {
public:
    // Index values above the state: regenerate before the next output, or seed with 5489 first.
    static constexpr uint32_t index_regenerate = 624;
    static constexpr uint32_t index_unseeded = 625;
    static constexpr uint32_t fallback_seed = 5489u;

    uint32_t state[random_state_words] = {};
    // Unsigned, so an imported record can never point before the state.
    uint32_t index = index_unseeded;
    uint32_t last_seed = 0;

    void seed(uint32_t s) override { seed_word(s); }
    void seed_array(const uint32_t* words, int32_t count) override;
    uint32_t next_u32() override { return next_word(); }
    float next_float() override;
    double next_double() override;

    void seed_word(uint32_t s);

    uint32_t next_word() {
        if (index >= index_regenerate) regenerate();
        uint32_t y = state[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

private:
    // Seeds with 5489 first when never seeded; leaves index 0.
    void regenerate();
};

class c_random final : public c_random_mt19937 {
public:
    void export_state(uint32_t* record) const;
    // The last seed stays as it is.
    void import_state(const uint32_t* record);
};

// A generator seeded with the default seed, as the executor holds it; released with delete.
c_random* random_create_default();

}  // namespace tl
