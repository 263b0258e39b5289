// The seven operand shapes of a binary kernel: which operands are arrays and where the result goes.
#pragma once

namespace tl {

// Position of a binary kernel in its table record; a is always the left operand.
enum operand_shape : int {
    array_scalar = 0,         // result[i] = a[i] op b[0]
    array_scalar_into_a = 1,  // a[i]      = a[i] op b[0]
    scalar_array = 2,         // result[i] = a[0] op b[i]
    scalar_array_into_b = 3,  // b[i]      = a[0] op b[i]
    array_array = 4,          // result[i] = a[i] op b[i]
    array_array_into_a = 5,   // a[i]      = a[i] op b[i]
    array_array_into_b = 6,   // b[i]      = a[i] op b[i]
};
inline constexpr int operand_shape_count = 7;

inline constexpr const char* operand_shape_names[operand_shape_count] = {
    "array_scalar", "array_scalar_into_a", "scalar_array", "scalar_array_into_b",
    "array_array",  "array_array_into_a",  "array_array_into_b",
};

// Where a shape stores element i.
enum e_shape_target : int { target_result, target_a, target_b };

constexpr bool shape_a_is_array(operand_shape s) { return s != scalar_array && s != scalar_array_into_b; }
constexpr bool shape_b_is_array(operand_shape s) { return s != array_scalar && s != array_scalar_into_a; }

constexpr e_shape_target shape_target(operand_shape s) {
    switch (s) {
        case array_scalar_into_a:
        case array_array_into_a:
            return target_a;
        case scalar_array_into_b:
        case array_array_into_b:
            return target_b;
        default:
            return target_result;
    }
}

// The shape with the same operand pattern that writes the result buffer; a cell holds it in an
// in-place position whose operand cannot take the result's type.
constexpr operand_shape out_of_place_shape(operand_shape s) {
    switch (s) {
        case array_scalar_into_a:
            return array_scalar;
        case scalar_array_into_b:
            return scalar_array;
        case array_array_into_a:
        case array_array_into_b:
            return array_array;
        default:
            return s;
    }
}

}  // namespace tl
