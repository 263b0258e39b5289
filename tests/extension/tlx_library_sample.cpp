// A native extension written against libtamrelx alone, as its writers build one: hidden symbols,
// no link to the engine of its own. The host opens it at run time inside a live session and hands
// it an argument frame; it goes through every family of the library once and reports each case
// as one line, "ok" or "FAIL".
#include "tlx.h"

#include <cxxabi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using tlx::c_data;

// Runs eight groups of cases in a fixed order and returns the number that failed. Every case ends
// in report, which prints the line and raises this one counter; expect_error wraps a call that has
// to throw and feeds its verdict to report. The order matters in one place:
// creation_checks_and_accessors defines the structure tlx_library_point, which session_calls later
// expects to find. A c_error that escapes a group counts as one failure and skips the groups after
// it. The counter is not reset, so a second run in the same process adds to the first.
int failures = 0;

void report(bool passed, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", passed ? "ok" : "FAIL", what.c_str());
    if (!passed) ++failures;
}

// Each error is caught by reference as the engine's own type, and must carry code and text.
void expect_error(const std::string& what, const std::function<void()>& call, int32_t code,
                  const std::string& text) {
    // These start values are what the report line shows when the call throws nothing: code 0 and
    // an empty text.
    bool thrown = false, same_typeinfo = false;
    int32_t got = 0;
    std::string got_text;
    try {
        call();
    } catch (const tl::c_error& e) {
        thrown = true;
        // The addresses are compared, not the type names, so two copies of the typeinfo in two
        // libraries would fail the case. The query works only inside the handler, while the
        // exception is still current.
        same_typeinfo = abi::__cxa_current_exception_type() == &typeid(tl::c_error);
        got = e.code;
        got_text = e.text;
    }
    // An exception of another type is not turned into a FAIL line here; it passes through this
    // function.
    report(thrown && same_typeinfo && got == code && got_text == text,
           what + " -> " + std::to_string(got) + " \"" + got_text + "\"");
}

void life_cycle() {
    c_data a, b, copy;
    // Even an undefined cell reports size 1, not 0.
    report(a.get_type() == c_data::UNDEFINED && a.is_var() && !a.is_tmp() && a.get_size() == 1,
           "a new cell is an undefined variable");
    a.set_i4(5);
    // The copy has to be taken before the move, since the move leaves a undefined.
    copy.assign(&a);
    b.move(&a);
    report(a.get_type() == c_data::UNDEFINED && b.get_i4() == 5 && copy.get_i4() == 5, "assign and move");
    b.undef();
    // An undefined cell is not a scalar, so is_scalar turning false shows that the 5 is gone.
    report(!b.is_scalar(), "undef");
}

void setters_and_getters() {
    c_data c;
    // The comma makes each setter run before its getter, and &= does not short-circuit, so a
    // mismatch does not stop the later pairs. One wrong pair fails the single line for all
    // thirteen.
    bool all = true;
    // Values at the edge of a type expose a wrong sign: 255 read as a signed char would come back
    // as -1. The fractions 0.5 and 0.25 are exact in binary, so == is reliable.
    c.set_i1(-1), all &= c.get_i1() == -1 && c.get_type() == tlx::get_data_type<signed char>();
    c.set_u1(255), all &= c.get_u1() == 255 && c.get_type() == tlx::get_data_type<unsigned char>();
    c.set_i2(-2), all &= c.get_i2() == -2 && c.get_type() == tlx::get_data_type<short>();
    c.set_u2(65535), all &= c.get_u2() == 65535 && c.get_type() == tlx::get_data_type<unsigned short>();
    c.set_i4(-4), all &= c.get_i4() == -4 && c.get_type() == tlx::get_data_type<int>();
    c.set_u4(4u), all &= c.get_u4() == 4u && c.get_type() == tlx::get_data_type<unsigned int>();
    c.set_i8(-8), all &= c.get_i8() == -8 && c.get_type() == tlx::get_data_type<long long>();
    c.set_u8(8), all &= c.get_u8() == 8 && c.get_type() == tlx::get_data_type<unsigned long long>();
    c.set_f4(0.5f), all &= c.get_f4() == 0.5f && c.get_type() == tlx::get_data_type<float>();
    c.set_f8(0.25), all &= c.get_f8() == 0.25 && c.get_type() == tlx::get_data_type<double>();
    c.set_c4({1, 2}), all &= c.get_c4() == std::complex<float>(1, 2) &&
                             c.get_type() == tlx::get_data_type<std::complex<float>>();
    c.set_c8({3, 4}), all &= c.get_c8() == std::complex<double>(3, 4) &&
                             c.get_type() == tlx::get_data_type<std::complex<double>>();
    c.set_string("s"), all &= c.get_string() == "s" && c.get_type() == tlx::get_data_type<std::string>();
    report(all, "thirteen setters and getters");
    // The cell still holds the "s" of the last setter; the error text names the type found, not
    // the one asked for.
    expect_error("get_f8 of a STRING", [&] { c.get_f8(); }, tl::E_INVTYPE, "STRING");
}

void creation_checks_and_accessors() {
    c_data array, x, point, named, points, more, pointer, null_pointer, number, undefined;
    // The count passed along with this array decides how much of it is used: 1 takes only the 2
    // and gives two elements, 2 takes both and gives 2 * 3 = 6.
    const long long extents[] = {2, 3};
    // INT is the 16-bit type here, hence the read as short below; index 5 is the last of the six
    // elements and must be zero.
    array.create_array(c_data::INT, 2, extents);
    report(array.get_array_ndim() == 2 && array.get_array_dims()[1] == 3 && array.get_array_dim(0) == 2 &&
               array.get_array_size() == 6 && array.get_size() == 6 &&
               array.get_address() == array.get_array_address() &&
               static_cast<const short*>(array.get_array_address())[5] == 0,
           "create_array and the array accessors");

    x.set_f8(1);
    // The base structure is created before the second definition names it in inherits.
    tlx::c_struct_def base("tlx_library_base");
    base.add_field("x", &x);
    point.create_struct(base);
    tlx::c_struct_def def("tlx_library_point");
    def.inherits("tlx_library_base");
    def.add_field("y", &x);
    // The same cell is used again, so the point structure takes the place of the base structure in
    // it.
    point.create_struct(def);
    std::vector<std::string> tags;
    point.get_struct_tags(&tags);
    // Names given in lower case come back in upper case, and the inherited tag X stands before the
    // definition's own Y. The first entry of tag_values is null because it came from inherits and
    // not from add_field.
    report(point.get_struct_name() == "TLX_LIBRARY_POINT" && point.get_struct_ntag() == 2 &&
               tags == std::vector<std::string>{"X", "Y"} && def.tag_values[0] == nullptr,
           "create_struct from a definition with inherits");
    // The bare name is enough because create_struct has already been run on the full definition.
    named.create_struct("tlx_library_point");
    points.create_struct_array("tlx_library_point", 1, extents);
    more.create_struct_array(def, 2, extents);
    report(named.is_scalar() && points.get_array_size() == 2 && more.get_array_size() == 6 &&
               more.get_struct_name() == "TLX_LIBRARY_POINT",
           "create_struct by name and both structure arrays");
    // The error keeps the spelling of the caller, "NoSuch", unlike the upper-case name that
    // get_struct_name returns.
    expect_error("create_struct of an unknown name", [&] { named.create_struct("NoSuch"); }, tl::E_NOSTRUC,
                 "NoSuch");
    expect_error("create_struct_array of an unknown name",
                 [&] { named.create_struct_array("NoSuch", 1, extents); }, tl::E_NOSTRUC, "NoSuch");

    // The argument 1 gives a pointer with a heap variable that can be written at once; 0 gives a
    // null pointer, which still has the type POINTER but throws when followed.
    pointer.create_pointer(1);
    pointer.get_heap_var()->set_i4(3);
    null_pointer.create_pointer(0);
    report(pointer.get_heap_var()->get_i4() == 3 && null_pointer.get_type() == c_data::POINTER,
           "create_pointer and get_heap_var");
    expect_error("get_heap_var of a null pointer", [&] { null_pointer.get_heap_var(); }, tl::E_NULLPTR, "");

    number.set_i4(3);
    // A check returns nothing and throws on a misfit, so reaching the report is itself the pass. A
    // throw here would end the whole run in tlx_library_run.
    array.check_type(c_data::INT);
    array.check_defined();
    number.check_scalar();
    array.check_array();
    array.check_array_ndim(2);
    // Dimensions count from 0: dimension 1 has extent 3, while dimension 0 has 2, which is why the
    // failing case below asks for 3 there.
    array.check_array_dim(1, 3);
    array.check_num();
    number.check_var();
    report(true, "every check passes on a fitting cell");
    expect_error("check_type", [&] { array.check_type(c_data::LONG); }, tl::E_INVTYPE, "INT");
    expect_error("check_defined", [&] { undefined.check_defined(); }, tl::E_UNDEF, "");
    expect_error("check_scalar", [&] { array.check_scalar(); }, tl::E_SCALAR, "");
    expect_error("check_array", [&] { number.check_array(); }, tl::E_ARRAY, "");
    // The error tells which way the cell misses: with two dimensions, a wish for 1 finds too many
    // and a wish for 3 too few.
    expect_error("check_array_ndim 1 of 2", [&] { array.check_array_ndim(1); }, tl::E_DIMMANY, "");
    expect_error("check_array_ndim 3 of 2", [&] { array.check_array_ndim(3); }, tl::E_DIMFEW, "");
    expect_error("check_array_dim", [&] { array.check_array_dim(0, 3); }, tl::E_INVDIM, "");
    expect_error("check_num", [&] { point.check_num(); }, tl::E_NUM, "");

    report(number.is_scalar() && array.is_array() && number.key_set() && number.is_true() && !number.is_zero() &&
               number.is_var() && !number.is_tmp(),
           "predicates");
}

void conversions() {
    c_data source, target, undefined;
    source.set_string("12");
    target.convert(&source, c_data::DOUBLE);
    // The source keeps its string through convert, so convert_to_im can still read 12 from it.
    report(target.get_f8() == 12.0 && source.convert_to_im() == 12, "convert and convert_to_im");
    expect_error("convert of an undefined cell", [&] { target.convert(&undefined, c_data::DOUBLE); }, tl::E_TLX,
                 "ASSOC not allowed here");
    // The target held 12.0 before the failed call; that old value is lost, not kept.
    report(target.get_type() == c_data::UNDEFINED, "a failed convert leaves the cell undefined");
    short from[] = {-1, 2};
    float to[] = {0, 0};
    // This form works on plain buffers, so the type codes must match the C++ element types and the
    // count must fit both arrays.
    tlx::convert(2, c_data::INT, from, c_data::FLOAT, to);
    report(to[0] == -1.0f && to[1] == 2.0f, "tlx::convert INT to FLOAT");
    expect_error("tlx::convert of a POINTER", [&] { tlx::convert(2, c_data::POINTER, from, c_data::FLOAT, to); },
                 tl::E_TLX, "number or string required");
}

void frame(const tlx::c_arg* args) {
    c_data* first = args->get_pos(0);
    c_data* alpha = args->get_key("alpha");
    // The host must pass 3 and "two" by position and alpha = 1.5 by keyword. A position past the
    // end and an unknown name give null, not an error, and "alp" shows that get_key does not
    // accept abbreviations. The counts are tested first, so a frame without arguments stops the
    // chain before first is used.
    report(args->get_npos() == 2 && args->get_nkey() == 1 && first->get_i4() == 3 &&
               args->get_pos(1)->get_string() == "two" && args->get_pos(2) == nullptr && alpha->get_f8() == 1.5 &&
               args->get_key("beta") == nullptr && args->get_key("alp") == nullptr,
           "the host's frame through c_arg");
    expect_error("get_key of an empty name", [&] { args->get_key(""); }, tl::E_EMPTY, "");
    // The host receives 99 through the return cell, whether or not the checks above passed.
    args->get_return()->set_i4(99);
}

void routine_calls() {
    c_data ten, floats, count, two, result;
    ten.set_i4(10);
    // The second argument is 1 for a function, which needs set_return before call, and 0 for a
    // procedure, as with print and close below.
    tlx::c_routine_call findgen("findgen", 1);
    findgen.add_pos(&ten);
    findgen.set_return(&floats);
    findgen.call();
    tlx::c_routine_call n_elements("N_Elements", 1);
    n_elements.add_pos(&floats);
    n_elements.set_return(&count);
    n_elements.call();
    // FINDGEN(10) holds 0 to 9, so element 9 is 9.0; the result cell of the first call serves as
    // the argument of the second.
    report(static_cast<const float*>(floats.get_array_address())[9] == 9.0f && count.get_i4() == 10,
           "FINDGEN(10) and N_ELEMENTS of it");

    two.set_i4(2);
    tlx::c_routine_call twice("tlx_library_twice", 1);
    twice.add_pos(&ten);
    twice.add_key("plus", &two);
    twice.set_return(&result);
    twice.call();
    // Twice 10 plus the keyword's 2 makes 22.
    report(result.get_i4() == 22, "a compiled routine from the path: " + std::to_string(result.get_i4()));

    // The constructor itself rejects the name; no call is needed.
    expect_error("routine name 2x", [] { tlx::c_routine_call r("2x", 0); }, tl::E_INVNAME, "2x");
    expect_error("add_pos of null", [&] { twice.add_pos(nullptr); }, tl::E_TLX, "NULL pointer");
    expect_error("add_key of null", [&] { twice.add_key("dim", nullptr); }, tl::E_NULLPTR, "");
    // The one position and one keyword are those added before the call that worked; a rejected
    // null adds no entry.
    report(twice.pos_args.size() == 1 && twice.key_names.size() == 1, "failed additions leave the builder");
    tlx::c_routine_call unset("n_elements", 1);
    unset.add_pos(&ten);
    expect_error("a function without set_return", [&] { unset.call(); }, tl::E_TLX, "return data not set");
    tlx::c_routine_call extra("print", 0);
    extra.add_key("_extra", &two);
    // The name in the error has lost its leading underscore.
    expect_error("the keyword _EXTRA", [&] { extra.call(); }, tl::E_KEYNO, "EXTRA");
    tlx::c_routine_call ambiguous("close", 0);
    ambiguous.add_key("f", &two);
    expect_error("an ambiguous keyword", [&] { ambiguous.call(); }, tl::E_KEYAMB, "F");
}

void operators() {
    c_data six, four, r, as_long;
    six.set_i4(6);
    four.set_i4(4);
    using binary = void (*)(c_data*, c_data*, c_data*);
    // Each expected value is for 6 op 4 in integers: the division gives 1, the remainder 2, the
    // power 6*6*6*6 = 1296, and the bits 110 and 100 give 4, 6 and 2 for and, or and xor.
    const struct {
        binary op;
        int expected;
    } cases[] = {
        {tlx::op_add, 10}, {tlx::op_sub, 2}, {tlx::op_mul, 24}, {tlx::op_div, 1}, {tlx::op_mod, 2},
        {tlx::op_pow, 1296}, {tlx::op_min, 4}, {tlx::op_max, 6}, {tlx::op_eq, 0}, {tlx::op_ne, 1},
        {tlx::op_ge, 1}, {tlx::op_gt, 1}, {tlx::op_le, 0}, {tlx::op_lt, 0}, {tlx::op_bit_and, 4},
        {tlx::op_bit_or, 6}, {tlx::op_bit_xor, 2},
    };
    bool all = true;
    for (const auto& k : cases) {
        k.op(&six, &four, &r);
        // The result type differs between operators, and get_i4 accepts only its own type, so each
        // result is first converted to LONG.
        as_long.convert(&r, c_data::LONG);
        all &= as_long.get_i4() == k.expected;
    }
    tlx::op_neg(&six, &r);
    all &= r.get_i4() == -6;
    tlx::op_bit_not(&six, &r);
    all &= r.get_i4() == ~6;
    tlx::op_log_not(&six, &r);
    // The logical not is read with get_u1, so its result has to be a BYTE; 6 counts as true and
    // gives 0.
    all &= r.get_u1() == 0;
    report(all, "twenty operators");
}

void session_calls() {
    // The printed text is not compared with anything; these two lines show only that the calls do
    // not throw.
    tlx::print("from ");
    tlx::print_nl("libtamrelx");
    report(tlx::is_struct_defined("tlx_library_point") && !tlx::is_struct_defined("tlx_library_nothing"),
           "is_struct_defined");
    // The message comes back as a template, with its %d not filled in.
    report(tlx::get_error_msg(tl::c_error(tl::E_SCALAR)) == "scalar required: %d", "get_error_msg");
    // A text of 300 characters arrives cut to 255.
    expect_error("throw_error", [] { tlx::throw_error(std::string(300, 'q')); }, tl::E_TLX, std::string(255, 'q'));
}

}  // namespace

// C linkage keeps the name unmangled so that the host can look it up, and the visibility attribute
// exports it from a library whose symbols are otherwise hidden.
extern "C" __attribute__((visibility("default"))) int tlx_library_run(const tlx::c_arg* args) {
    try {
        life_cycle();
        setters_and_getters();
        creation_checks_and_accessors();
        conversions();
        frame(args);
        routine_calls();
        operators();
        session_calls();
    } catch (const tl::c_error& e) {
        report(false, "unexpected error " + std::to_string(e.code) + " \"" + e.text + "\"");
    }
    return failures;
}
