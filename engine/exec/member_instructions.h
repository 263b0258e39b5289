// The work behind the structure tag instructions s.tag, s.(i) and their stores (90, 91, 104,
// 105), and the member-access chains (78 reads, 92 stores and updates). The handlers in
// handlers_members.h pass the operand cells as the units hold them (references not yet followed).
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_machine;
class c_struct_desc;
struct code_unit;

// The cache unit of a tag access, in the byte code (zero as compiled). Layout ids start at 1, so
// a zero cache never hits.
struct s_tag_cache {
    int64_t layout_id;
    int32_t tag;
    uint16_t kind;       // bit 0 property access, bit 1 an array tag
    uint16_t attribute;  // the last attribute code found for the name
};
static_assert(sizeof(s_tag_cache) == 16);

inline constexpr uint16_t tag_cache_property = 1;
inline constexpr uint16_t tag_cache_array = 2;

// The key a tag cache keeps for a structure's definition. A named definition (every object class
// among them) stands for itself: its table index above every layout id. Any other stands for its
// layout, registered here, which definitions with other tag names share: a hit there is checked
// against the tag's name (tag_cache_names_tag).
int64_t tag_cache_key(c_struct_desc& desc);
inline constexpr int64_t tag_cache_named_base = int64_t(1) << 40;
// Whether the cached tag of a layout-keyed entry carries the name looked up.
bool tag_cache_names_tag(const s_tag_cache& cache, const c_struct_desc& desc, const char* name);

inline s_tag_cache& tag_cache_of(const code_unit& unit) {
    return *reinterpret_cast<s_tag_cache*>(const_cast<code_unit*>(&unit));
}

// Variable attributes x.DIM ... x.TYPENAME: 1 to 6, 0 for any other name.
int32_t attribute_code(const char* name);
// The attribute of a value into r (which may not be the value).
void eval_attribute(c_machine& m, const c_data& value, int32_t code, c_data& r);

namespace member_ops {

void tag_get(c_machine& m, c_data& s, const char* name, s_tag_cache& cache, c_data& r);
void tag_num_get(c_machine& m, c_data& s, c_data& i, s_tag_cache& cache, c_data& r);
void tag_set(c_machine& m, c_data& t, const char* name, s_tag_cache& cache, c_data& w);
void tag_num_set(c_machine& m, c_data& t, c_data& i, s_tag_cache& cache, c_data& w);

// Step codes of a chain's item stream: a group is [0][d][value count][d item units], a tag
// [1][name unit][cache unit], a tag by number [2], a closing parenthesis [3].
enum e_step_code : uint32_t { STEP_GROUP = 0, STEP_TAG = 1, STEP_TAG_NUMBER = 2, STEP_PAREN = 3 };

// The operands of a chain instruction: units 2 to 8, the item stream, the values and the last
// operand (result of 78, value of 92; null for the placeholder).
struct s_chain_operands {
    c_data* root;
    c_data* copy;  // 92: the cell receiving the stored or stepped value; null for none
    uint32_t op;   // 35 plain, a binary-operator opcode, or 28 to 33
    uint32_t steps;
    const code_unit* items;
    uint32_t item_count;
    c_data* const* values;
    uint32_t value_count;
    c_data* last;
};

// The commonest two-step reads, s.tag[i] and s.tag.inner on a structure variable whose parts are
// plain numbers, done straight from the instance; false for any other form (then chain_get).
// items: the chain's item stream; value: the one subscript value, or null.
bool chain_get_direct(c_data& root, const code_unit* items, uint32_t item_count, c_data* value, c_data& last);
void chain_get(c_machine& m, const s_chain_operands& c);
void chain_set(c_machine& m, const s_chain_operands& c);

}  // namespace member_ops
}  // namespace tl
