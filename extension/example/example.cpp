// An extension built against an installed Tamrel: a native function that tl64 calls through
// CALL_EXTERNAL and that does its work with the tlx:: classes on the running session.
//
//   g++ -std=c++17 -fPIC -shared example.cpp -o libtlx_example.so $(pkg-config --cflags --libs tamrelx)
//   tl64 -e "print, call_external('./libtlx_example.so', 'tlx_example_sum_squares', [1d, 2, 3], 3LL, /auto_glue, /d_value, value=[0, 1])"
//
// or with CMake: cmake -S extension/example -B example-build -DCMAKE_PREFIX_PATH=<prefix>.
#include <tamrel/tlx.h>

#include <algorithm>
#include <cmath>
#include <string>

// The sum of the squares of n doubles, squared by the language's * and summed by its TOTAL.
// The session's errors are caught here, as no exception may leave a C function: the error's code
// and text go to the session's output and the result is NaN.
extern "C" TLX_API double tlx_example_sum_squares(const double* values, long long n) {
    try {
        if (n < 1) tlx::throw_error("no values");
        tlx::c_data array, squares, sum;
        array.create_array(tlx::c_data::DOUBLE, 1, &n);
        std::copy(values, values + n, static_cast<double*>(array.get_array_address()));
        tlx::op_mul(&array, &array, &squares);

        tlx::c_routine_call total("TOTAL", 1);
        total.add_pos(&squares);
        total.set_return(&sum);
        total.call();
        tlx::print_nl("tlx_example_sum_squares: " + std::to_string(n) + " values");
        return sum.get_f8();
    } catch (const tl::c_error& error) {
        tlx::print_nl("tlx_example_sum_squares: error " + std::to_string(error.code) + " " + error.text);
        return std::nan("");
    }
}
