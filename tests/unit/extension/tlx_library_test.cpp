// libtamrelx on a started session: the value class, the argument frame, the call and structure
// builders, operators, output and errors, each through the library's own classes.
#include "session/started_session_test.h"

#include "exec/arg_frame.h"
#include "toplevel/session_lifecycle.h"
#include "tlx.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Runs f and hands back the c_error it throws as a value, so a test can compare code and text on
// one line. If f returns normally the result is a default c_error, whose code the tables below
// expect to be 0. An exception of another type is not caught here and fails the test.
c_error error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    return c_error();
}

class TlxLibrary : public StartedSessionTest {
protected:
    // Points TL_PATH at the scratch directory, where two tests write .pro files. Their routines,
    // tlx_twice and tlx_step, are called by name alone, so without this the session would have no
    // path leading to them.
    void set_environment() override { env_.set("TL_PATH", scratch_.path()); }
};

using tlx::c_data;

TEST_F(TlxLibrary, NewCellIsAnUndefinedVariable) {
    c_data a;
    EXPECT_EQ(a.get_type(), c_data::UNDEFINED);
    // The number behind the enumerator is pinned as well, because code built against the header
    // carries the value and not the name.
    EXPECT_EQ(int(a.get_type()), 16);
    EXPECT_TRUE(a.is_var());
    EXPECT_FALSE(a.is_tmp());
    EXPECT_EQ(a.get_size(), 1);
    EXPECT_FALSE(a.is_scalar());
    EXPECT_FALSE(a.is_array());
    EXPECT_FALSE(a.key_set());
    // An undefined cell has no value to read, so the getter, the explicit check and the address
    // request all throw the same code.
    EXPECT_EQ(error_of([&] { a.get_i4(); }).code, E_UNDEF);
    EXPECT_EQ(error_of([&] { a.check_defined(); }).code, E_UNDEF);
    EXPECT_EQ(error_of([&] { a.get_address(); }).code, E_UNDEF);
    // A check reports failure by throwing, so a bare call passes by returning.
    a.check_var();
}

// Every setter makes a scalar of its type that its getter reads back, and no other getter does.
TEST_F(TlxLibrary, SettersAndGettersOfEveryType) {
    // One cell serves all the rows, so each setter also has to replace the type that the row
    // before it left behind.
    c_data c;
    // The values are picked to show a wrong width or sign: 200 does not fit a signed byte, 60000
    // exceeds 32767, 4000000000 exceeds 2147483647 and -(1LL << 40) needs more than 32 bits.
    struct {
        std::function<void()> set;
        std::function<bool()> reads_back;
        c_data::e_type type;
    } cases[] = {
        {[&] { c.set_i1(-7); }, [&] { return c.get_i1() == -7; }, c_data::SBYTE},
        {[&] { c.set_u1(200); }, [&] { return c.get_u1() == 200; }, c_data::BYTE},
        {[&] { c.set_i2(-300); }, [&] { return c.get_i2() == -300; }, c_data::INT},
        {[&] { c.set_u2(60000); }, [&] { return c.get_u2() == 60000; }, c_data::UINT},
        {[&] { c.set_i4(5); }, [&] { return c.get_i4() == 5; }, c_data::LONG},
        {[&] { c.set_u4(4000000000u); }, [&] { return c.get_u4() == 4000000000u; }, c_data::ULONG},
        {[&] { c.set_i8(-(1LL << 40)); }, [&] { return c.get_i8() == -(1LL << 40); }, c_data::LONG64},
        {[&] { c.set_u8(~0ULL); }, [&] { return c.get_u8() == ~0ULL; }, c_data::ULONG64},
        {[&] { c.set_f4(1.5f); }, [&] { return c.get_f4() == 1.5f; }, c_data::FLOAT},
        {[&] { c.set_f8(-2.25); }, [&] { return c.get_f8() == -2.25; }, c_data::DOUBLE},
        {[&] { c.set_c4({1, 2}); }, [&] { return c.get_c4() == std::complex<float>(1, 2); }, c_data::COMPLEX},
        {[&] { c.set_c8({-3, 4}); }, [&] { return c.get_c8() == std::complex<double>(-3, 4); }, c_data::DCOMPLEX},
        {[&] { c.set_string("text"); }, [&] { return c.get_string() == "text"; }, c_data::STRING},
    };
    for (const auto& k : cases) {
        k.set();
        EXPECT_EQ(c.get_type(), k.type);
        EXPECT_TRUE(c.is_scalar());
        EXPECT_TRUE(k.reads_back()) << int(k.type);
        EXPECT_TRUE(c.is_var()) << "the storage kind survives";
        // The wrong getter must differ from the type just set, so the LONG64 row tries get_i4 and
        // the other rows get_i8. The LONG row holds 5, which would fit in eight bytes, and still
        // throws: getters do not convert.
        const bool wide = k.type == c_data::LONG64;
        // Both arms are cast to void to give the conditional one type and to drop the value, since
        // only the throw matters.
        EXPECT_EQ(error_of([&] { wide ? (void)c.get_i4() : (void)c.get_i8(); }).code, E_INVTYPE) << int(k.type);
    }
}

// INT is the 16-bit type and LONG the 32-bit one, so C++ short maps to INT and C++ int to LONG.
// Choosing an enumerator by its C++ namesake would give elements of the wrong size.
TEST_F(TlxLibrary, DataTypesOfCxxTypes) {
    EXPECT_EQ(tlx::get_data_type<unsigned char>(), c_data::BYTE);
    EXPECT_EQ(tlx::get_data_type<signed char>(), c_data::SBYTE);
    EXPECT_EQ(tlx::get_data_type<unsigned short>(), c_data::UINT);
    EXPECT_EQ(tlx::get_data_type<short>(), c_data::INT);
    EXPECT_EQ(tlx::get_data_type<unsigned int>(), c_data::ULONG);
    EXPECT_EQ(tlx::get_data_type<int>(), c_data::LONG);
    EXPECT_EQ(tlx::get_data_type<unsigned long long>(), c_data::ULONG64);
    EXPECT_EQ(tlx::get_data_type<long long>(), c_data::LONG64);
    EXPECT_EQ(tlx::get_data_type<float>(), c_data::FLOAT);
    EXPECT_EQ(tlx::get_data_type<double>(), c_data::DOUBLE);
    EXPECT_EQ(tlx::get_data_type<std::complex<float>>(), c_data::COMPLEX);
    EXPECT_EQ(tlx::get_data_type<std::complex<double>>(), c_data::DCOMPLEX);
    EXPECT_EQ(tlx::get_data_type<std::string>(), c_data::STRING);
}

TEST_F(TlxLibrary, ArraysAndTheirChecks) {
    c_data flat, cube, number;
    // The extents 3 by 1 describe three elements; the result has the single dimension 3.
    const long long extents[] = {3, 1};
    flat.create_array(c_data::LONG, 2, extents);
    EXPECT_EQ(flat.get_array_ndim(), 1) << "trailing extents of 1 dropped";
    EXPECT_EQ(flat.get_array_size(), 3);
    EXPECT_EQ(flat.get_array_dims()[0], 3);
    EXPECT_EQ(flat.get_array_dim(0), 3);
    EXPECT_TRUE(flat.is_array());
    const int* elements = static_cast<const int*>(flat.get_array_address());
    // The bitwise or of the three elements is 0 only if each of them is 0, which shows that
    // create_array clears its elements.
    EXPECT_EQ(elements[0] | elements[1] | elements[2], 0);
    // For an array the general address is that of the first element, so callers may use either
    // getter.
    EXPECT_EQ(flat.get_address(), flat.get_array_address());

    const long long cube_extents[] = {2, 3, 4};
    cube.create_array(c_data::FLOAT, 3, cube_extents);
    number.set_i4(1);
    // Each row runs one check and names the code it throws, with 0 for a check that returns. The
    // rows share the three cells, and "array of scalar" needs number to be a scalar still.
    struct {
        const char* what;
        std::function<void()> check;
        int32_t code;
    } cases[] = {
        {"ndim 2 of 3", [&] { cube.check_array_ndim(2); }, E_DIMMANY},
        {"ndim 2 of 1", [&] { flat.check_array_ndim(2); }, E_DIMFEW},
        {"ndim -1", [&] { flat.check_array_ndim(-1); }, E_DIMFEW},
        {"ndim 3 of 3", [&] { cube.check_array_ndim(3); }, 0},
        {"dim 2 is 4", [&] { cube.check_array_dim(2, 4); }, 0},
        {"dim 2 is 3", [&] { cube.check_array_dim(2, 3); }, E_INVDIM},
        {"type", [&] { cube.check_type(c_data::DOUBLE); }, E_INVTYPE},
        {"type matches", [&] { cube.check_type(c_data::FLOAT); }, 0},
        {"scalar of array", [&] { cube.check_scalar(); }, E_SCALAR},
        {"array of scalar", [&] { number.check_array(); }, E_ARRAY},
        {"numeric", [&] { cube.check_num(); }, 0},
        {"too many elements", [&] {
             // 2^40 times 2^40 is 2^80, which wraps to 0 in 64 bits. A plain product would
             // therefore look like an empty array, so the element count has to be guarded against
             // overflow.
             const long long huge[] = {1LL << 40, 1LL << 40};
             number.create_array(c_data::DOUBLE, 2, huge);
         }, E_TOOMANY},
    };
    for (const auto& k : cases) EXPECT_EQ(error_of(k.check).code, k.code) << k.what;
    // The refused creation ran on number itself. That it still reads 1 shows the old value is
    // given up only once the new array is possible.
    EXPECT_EQ(number.get_i4(), 1) << "a failed creation leaves the cell";
}

TEST_F(TlxLibrary, PredicatesOfScalars) {
    c_data c;
    // The value 2 tells the predicates apart: its lowest bit is clear, so is_true is false, while
    // key_set and is_zero both treat it as non-zero.
    c.set_i4(2);
    EXPECT_FALSE(c.is_true()) << "integers by their lowest bit";
    EXPECT_TRUE(c.key_set());
    EXPECT_FALSE(c.is_zero());
    c.set_string("");
    EXPECT_TRUE(c.is_zero());
    EXPECT_FALSE(c.is_true());
    // A float counts as true when it is not zero. Testing it through an integer would turn 0.5
    // into 0 and give false.
    c.set_f8(0.5);
    EXPECT_TRUE(c.is_true());
}

TEST_F(TlxLibrary, AssignCopiesAndMoveHandsOver) {
    c_data a, b, copy;
    const long long extents[] = {4};
    a.create_array(c_data::DOUBLE, 1, extents);
    static_cast<double*>(a.get_array_address())[3] = 7.5;
    copy.assign(&a);
    // The source is changed after the assignment. The copy must still read 7.5, which it could not
    // do if the two cells shared their elements.
    static_cast<double*>(a.get_array_address())[3] = 1;
    EXPECT_EQ(static_cast<double*>(copy.get_array_address())[3], 7.5);
    // After a move the source is undefined and the target has the array, yet both remain
    // variables: the value changes hands and the storage kind stays with its cell.
    b.move(&a);
    EXPECT_EQ(a.get_type(), c_data::UNDEFINED);
    EXPECT_EQ(b.get_array_size(), 4);
    EXPECT_TRUE(a.is_var() && b.is_var());
    b.undef();
    EXPECT_EQ(b.get_type(), c_data::UNDEFINED);
}

TEST_F(TlxLibrary, Conversions) {
    c_data source, target, undefined;
    source.set_f8(2.75);
    // A float converted to an integer type loses its fraction, so 2.75 becomes 2 and not 3.
    target.convert(&source, c_data::LONG);
    EXPECT_EQ(target.get_i4(), 2);
    const long long extents[] = {2, 2};
    source.create_array(c_data::INT, 2, extents);
    // Converting an array works element by element and keeps the shape, here 2 by 2.
    target.convert(&source, c_data::STRING);
    EXPECT_EQ(target.get_array_ndim(), 2);
    EXPECT_EQ(target.get_type(), c_data::STRING);

    // An undefined source has nothing to convert and is reported with E_TLX and a text of its own,
    // not with E_UNDEF.
    const c_error assoc = error_of([&] { target.convert(&undefined, c_data::DOUBLE); });
    EXPECT_EQ(assoc.code, E_TLX);
    EXPECT_STREQ(assoc.text, "ASSOC not allowed here");
    // The target held a string array before the failed conversion and is undefined after it, so a
    // caller can't count on the old value once convert has thrown. A failed create_array, in
    // contrast, keeps it.
    EXPECT_EQ(target.get_type(), c_data::UNDEFINED);

    source.set_string("-42");
    EXPECT_EQ(source.convert_to_im(), -42);
    // 1e30 is far above the largest 64-bit integer, about 9.2e18, so it must be reported as out of
    // range and not wrapped.
    source.set_f8(1e30);
    EXPECT_EQ(error_of([&] { source.convert_to_im(); }).code, E_RANGE);

    const int from[] = {1, -2, 3};
    double to[3] = {};
    // This overload works on raw buffers: element count, source type and address, target type and
    // address. The cast removes const because the source parameter is not declared const.
    tlx::convert(3, c_data::LONG, const_cast<int*>(from), c_data::DOUBLE, to);
    EXPECT_EQ(to[0], 1.0);
    EXPECT_EQ(to[1], -2.0);
    EXPECT_EQ(to[2], 3.0);
    const c_error not_number = error_of([&] { tlx::convert(3, c_data::STRUCT, to, c_data::DOUBLE, to); });
    EXPECT_EQ(not_number.code, E_TLX);
    EXPECT_STREQ(not_number.text, "number or string required");
}

TEST_F(TlxLibrary, StructuresFromDefinitionsAndNames) {
    c_data x, y, point, points, named, anonymous, base_x;
    x.set_i4(1);
    y.set_f8(2.5);
    base_x.set_i2(0);
    // This has to come before create_struct(def) below, which makes the name known to the session.
    EXPECT_FALSE(tlx::is_struct_defined("point"));
    tlx::c_struct_def base("tlx_base");
    base.add_field("id", &base_x);
    c_data base_value;
    // Creating a value registers TLX_BASE, so the definition that inherits from it can be resolved
    // later. Filling in a c_struct_def alone registers nothing.
    base_value.create_struct(base);

    tlx::c_struct_def def("point");
    def.add_field("x", &x);
    def.inherits("tlx_base");
    def.add_field("y", &y);
    EXPECT_EQ(def.name, "POINT");
    EXPECT_EQ(def.tag_names, (std::vector<std::string>{"X", "TLX_BASE", "Y"}));
    // An inherited structure takes an entry of its own among the fields, with its name as tag and
    // a null value to mark it. Position matters: TLX_BASE stands between X and Y because inherits
    // was called between them.
    EXPECT_EQ(def.tag_values, (std::vector<c_data*>{&x, nullptr, &y}));
    // Creation replaces the inherited entry by the fields of that structure, so the tags become X,
    // ID, Y. The count is 3 both before and after only because TLX_BASE has a single field.
    point.create_struct(def);
    EXPECT_TRUE(tlx::is_struct_defined("point"));
    EXPECT_TRUE(tlx::is_struct_defined("POINT"));
    EXPECT_EQ(point.get_struct_name(), "POINT");
    EXPECT_EQ(point.get_struct_ntag(), 3);
    // The vector starts with an unrelated entry to show that get_struct_tags replaces its content
    // instead of appending to it.
    std::vector<std::string> tags{"stale"};
    point.get_struct_tags(&tags);
    EXPECT_EQ(tags, (std::vector<std::string>{"X", "ID", "Y"}));

    const long long extents[] = {5};
    points.create_struct_array(def, 1, extents);
    EXPECT_EQ(points.get_array_size(), 5);
    // Once registered, a structure can be created by name alone and in any letter case.
    named.create_struct_array("Point", 1, extents);
    EXPECT_EQ(named.get_struct_name(), "POINT");
    // The cell held an array of five structures; creating a single one replaces it by a scalar.
    named.create_struct("point");
    EXPECT_TRUE(named.is_scalar());
    EXPECT_EQ(named.get_struct_ntag(), 3);

    const c_error missing = error_of([&] { named.create_struct("NOSUCH"); });
    EXPECT_EQ(missing.code, E_NOSTRUC);
    EXPECT_STREQ(missing.text, "NOSUCH");
    EXPECT_EQ(error_of([&] { named.create_struct_array("nosuch", 1, extents); }).code, E_NOSTRUC);
    EXPECT_EQ(error_of([&] { x.get_struct_name(); }).code, E_INVTYPE);

    // Anonymous structures come from the language; their name reads empty.
    c_data make_anonymous;
    // The 1 goes with routines that deliver a result through set_return; print and close are built
    // with 0 further down and set none.
    tlx::c_routine_call create("create_struct", 1);
    c_data tag, value;
    tag.set_string("a");
    value.set_i4(1);
    create.add_pos(&tag);
    create.add_pos(&value);
    create.set_return(&anonymous);
    create.call();
    EXPECT_EQ(anonymous.get_struct_name(), "");
}

TEST_F(TlxLibrary, DefinitionBuilderRefusesBadEntries) {
    tlx::c_struct_def def("shape");
    c_data v;
    v.set_i4(0);
    struct {
        std::function<void()> call;
        int32_t code;
        const char* text;
    } cases[] = {
        {[&] { def.add_field("", &v); }, E_EMPTY, ""},
        {[&] { def.add_field("2x", &v); }, E_INVNAME, "2x"},
        {[&] { def.add_field("x", nullptr); }, E_NULLPTR, ""},
        {[&] { def.inherits(""); }, E_EMPTY, ""},
        {[&] { tlx::c_struct_def bad("a b"); }, E_INVNAME, "a b"},
        {[&] { tlx::c_struct_def bad(""); }, E_EMPTY, ""},
    };
    for (const auto& k : cases) {
        const c_error e = error_of(k.call);
        EXPECT_EQ(e.code, k.code) << k.text;
        EXPECT_STREQ(e.text, k.text);
    }
    // Names and values are parallel lists, so a refused entry must leave both of them untouched.
    EXPECT_TRUE(def.tag_names.empty());
    EXPECT_TRUE(def.tag_values.empty());
    // inherits only notes the upper-cased name with a null value. This test creates no structure
    // called BASE, so a name is not looked up until a structure is created from the definition.
    def.inherits("base");
    EXPECT_EQ(def.tag_names, std::vector<std::string>{"BASE"});
    EXPECT_EQ(def.tag_values, std::vector<c_data*>{nullptr});
}

TEST_F(TlxLibrary, HeapVariables) {
    c_data pointer, null_pointer;
    // Argument 1 creates the heap variable along with the pointer, and that variable starts
    // undefined.
    pointer.create_pointer(1);
    EXPECT_EQ(pointer.get_type(), c_data::POINTER);
    c_data* target = pointer.get_heap_var();
    EXPECT_EQ(target->get_type(), c_data::UNDEFINED);
    target->set_i4(9);
    // get_heap_var returns the address of the variable itself, so the value stored through target
    // is seen by the next lookup.
    EXPECT_EQ(pointer.get_heap_var()->get_i4(), 9);
    // Argument 0 makes a null pointer: it tests false, and asking for its variable throws instead
    // of returning a null address.
    null_pointer.create_pointer(0);
    EXPECT_EQ(error_of([&] { null_pointer.get_heap_var(); }).code, E_NULLPTR);
    EXPECT_FALSE(null_pointer.is_true());
}

TEST_F(TlxLibrary, ArgumentFrameSeenThroughTheLibrary) {
    c_data a, b, key;
    a.set_i4(1);
    b.set_i4(2);
    key.set_string("k");
    // The frame is built from the session's tl::c_data while the test holds the library's
    // tlx::c_data. The casts rely on both classes having the same layout, and so does the cast of
    // the frame to tlx::c_arg below.
    tl::c_data* positional[] = {reinterpret_cast<tl::c_data*>(&a), reinterpret_cast<tl::c_data*>(&b)};
    // The first slot is null, which stands for a keyword that has a name in the frame but no
    // argument. It counts towards n_keywords, yet get_nkey reports 1.
    tl::c_data* keywords[] = {nullptr, reinterpret_cast<tl::c_data*>(&key)};
    const char* names[] = {global_symbols->intern_cstr("FIRST"), global_symbols->intern_cstr("SECOND")};
    c_data result;
    c_arg frame;
    frame.init();
    frame.n_args = 2;
    frame.args = positional;
    frame.n_keywords = 2;
    frame.keywords = keywords;
    frame.keyword_names = names;
    frame.result = reinterpret_cast<tl::c_data*>(&result);
    const auto* view = reinterpret_cast<const tlx::c_arg*>(&frame);
    EXPECT_EQ(view->get_npos(), 2);
    EXPECT_EQ(view->get_nkey(), 1);
    EXPECT_EQ(view->get_pos(1), &b);
    // Positions outside 0 to 1 give a null address and not an error, so a routine can probe for
    // optional arguments.
    EXPECT_EQ(view->get_pos(2), nullptr);
    EXPECT_EQ(view->get_pos(-1), nullptr);
    EXPECT_EQ(view->get_key("Second"), &key);
    // FIRST is in the name table but its slot is null, so the answer is the same as for a name
    // that isn't there.
    EXPECT_EQ(view->get_key("first"), nullptr);
    // Names match in any letter case but must be complete: an abbreviation such as "sec" does not
    // find SECOND.
    EXPECT_EQ(view->get_key("sec"), nullptr);
    EXPECT_EQ(view->get_return(), &result);
    EXPECT_EQ(error_of([&] { view->get_key(""); }).code, E_EMPTY);
}

TEST_F(TlxLibrary, RoutineCallBuilderRefusesBadArguments) {
    EXPECT_EQ(tlx::c_routine_call("total", 1).name, "TOTAL");
    // The name is checked in the constructor, so a bad one fails before any argument can be added.
    const c_error bad_name = error_of([] { tlx::c_routine_call r("2x", 0); });
    EXPECT_EQ(bad_name.code, E_INVNAME);
    EXPECT_STREQ(bad_name.text, "2x");
    EXPECT_EQ(error_of([] { tlx::c_routine_call r("", 0); }).code, E_EMPTY);

    tlx::c_routine_call r("total", 1);
    c_data v;
    // A null positional argument throws E_TLX with a text, while a null keyword value throws
    // E_NULLPTR. Callers that test the code must tell the two apart.
    const c_error null_pos = error_of([&] { r.add_pos(nullptr); });
    EXPECT_EQ(null_pos.code, E_TLX);
    EXPECT_STREQ(null_pos.text, "NULL pointer");
    EXPECT_TRUE(r.pos_args.empty());
    EXPECT_EQ(error_of([&] { r.add_key("dim", nullptr); }).code, E_NULLPTR);
    EXPECT_EQ(error_of([&] { r.add_key("", &v); }).code, E_EMPTY);
    // Keyword names and values are parallel lists too; after the refused calls neither may have
    // grown.
    EXPECT_TRUE(r.key_names.empty() && r.key_values.empty());
    EXPECT_STREQ(error_of([&] { r.set_return(nullptr); }).text, "NULL pointer");
    EXPECT_EQ(r.result, nullptr);
    r.add_key("dim", &v);
    EXPECT_EQ(r.key_names, std::vector<std::string>{"DIM"});
    EXPECT_EQ(r.key_values, std::vector<c_data*>{&v});
    // The missing return cell is noticed at the call and not earlier, as set_return may come at
    // any time before it.
    const c_error no_return = error_of([&] { r.call(); });
    EXPECT_EQ(no_return.code, E_TLX);
    EXPECT_STREQ(no_return.text, "return data not set");
}

TEST_F(TlxLibrary, CallsBuiltInAndCompiledRoutines) {
    c_data ten, floats, count, one;
    ten.set_i4(10);
    tlx::c_routine_call findgen("findgen", 1);
    findgen.add_pos(&ten);
    findgen.set_return(&floats);
    findgen.call();
    EXPECT_EQ(floats.get_type(), c_data::FLOAT);
    EXPECT_EQ(floats.get_array_size(), 10);
    // findgen fills the array with its own indices, so the last of ten elements is 9.
    EXPECT_EQ(static_cast<const float*>(floats.get_array_address())[9], 9.0f);
    tlx::c_routine_call n_elements("n_elements", 1);
    n_elements.add_pos(&floats);
    n_elements.set_return(&count);
    n_elements.call();
    EXPECT_EQ(count.get_i4(), 10);
    n_elements.call();  // the builder is unchanged, so a call repeats
    EXPECT_EQ(count.get_i4(), 10);

    one.set_i4(1);
    struct {
        const char* routine;
        const char* key;
        int32_t code;
        const char* text;
    } cases[] = {
        {"close", "f", E_KEYAMB, "F"},
        {"print", "_extra", E_KEYNO, "EXTRA"},
        {"print", "_strict_extra", E_KEYNO, "EXTRA"},
        {"print", "nokey", E_KEYNO, "NOKEY"},
    };
    for (const auto& k : cases) {
        tlx::c_routine_call r(k.routine, 0);
        r.add_key(k.key, &one);
        const c_error e = error_of([&] { r.call(); });
        EXPECT_EQ(e.code, k.code) << k.key;
        EXPECT_STREQ(e.text, k.text);
    }

    // The stream is a temporary, destroyed at the end of this statement, so the source is flushed
    // and closed before the call below needs it.
    std::ofstream(scratch_.at("tlx_twice.pro")) << "function tlx_twice, x, plus=plus\n  return, 2 * x + plus\nend\n";
    c_data plus, result;
    plus.set_i4(2);
    // The cell is reused with the value 20, so the function returns 2 * 20 + 2 = 42.
    ten.set_i4(20);
    tlx::c_routine_call twice("tlx_twice", 1);
    twice.add_pos(&ten);
    twice.add_key("plus", &plus);
    twice.set_return(&result);
    twice.call();
    EXPECT_EQ(result.get_i4(), 42);
}

// A builder called again keeps finding its routine: after .RESET_SESSION has emptied the routine
// tables, where the routine's name may now have another place, a compiled routine is compiled
// again from its file as it now is, and a built-in is still reached; a routine that exists
// nowhere fails alike on every call.
TEST_F(TlxLibrary, RepeatedCallsFollowResets) {
    std::ofstream(scratch_.at("tlx_step.pro")) << "function tlx_step, x\n  return, x + 1\nend\n";
    c_data x, result, floats, count;
    x.set_i4(1);
    tlx::c_routine_call missing("tlx_no_such_function", 1);
    missing.add_pos(&x);
    missing.set_return(&result);
    // The same builder fails twice. If the first failure left a half-resolved routine behind, the
    // second would end differently.
    const c_error first = error_of([&] { missing.call(); });
    const c_error again = error_of([&] { missing.call(); });
    EXPECT_EQ(first.code, again.code);
    EXPECT_STREQ(first.text, again.text);
    tlx::c_routine_call step("tlx_step", 1);
    step.add_pos(&x);
    step.set_return(&result);
    step.call();
    EXPECT_EQ(result.get_i4(), 2);
    // The builder keeps the address of x and not its value, so the next call sees 5 and returns 6.
    // The cells must therefore outlive the builder's last call.
    x.set_i4(5);
    step.call();
    EXPECT_EQ(result.get_i4(), 6);
    const long long extents[] = {7};
    floats.create_array(c_data::FLOAT, 1, extents);
    tlx::c_routine_call n_elements("n_elements", 1);
    n_elements.add_pos(&floats);
    n_elements.set_return(&count);
    n_elements.call();
    EXPECT_EQ(count.get_i4(), 7);

    // Opening the stream truncates the file, which now adds 10 instead of 1.
    std::ofstream(scratch_.at("tlx_step.pro")) << "function tlx_step, x\n  return, x + 10\nend\n";
    session_reset(s(), 1);
    // x still holds 5, so the new source gives 15 where the old compiled body would give 6.
    step.call();
    EXPECT_EQ(result.get_i4(), 15);
    // Clearing count makes sure that the 7 checked next comes from this call and not from the one
    // before the reset.
    count.set_i4(0);
    n_elements.call();
    EXPECT_EQ(count.get_i4(), 7);
}

TEST_F(TlxLibrary, OperatorsFollowTheLanguage) {
    c_data five, two, r;
    five.set_i4(5);
    two.set_i4(2);
    struct {
        const char* what;
        // The operands come first and the cell for the result last.
        void (*op)(c_data*, c_data*, c_data*);
        int expected;
    } cases[] = {
        {"+", tlx::op_add, 7},     {"-", tlx::op_sub, 3},   {"*", tlx::op_mul, 10},  {"/", tlx::op_div, 2},
        {"mod", tlx::op_mod, 1},   {"^", tlx::op_pow, 25},  {"<", tlx::op_min, 2},   {">", tlx::op_max, 5},
        {"eq", tlx::op_eq, 0},     {"ne", tlx::op_ne, 1},   {"ge", tlx::op_ge, 1},   {"gt", tlx::op_gt, 1},
        {"le", tlx::op_le, 0},     {"lt", tlx::op_lt, 0},   {"and", tlx::op_bit_and, 0},
        {"or", tlx::op_bit_or, 7}, {"xor", tlx::op_bit_xor, 7},
    };
    for (const auto& k : cases) {
        k.op(&five, &two, &r);
        c_data as_long;
        // Result types differ, LONG for the sum and BYTE for a comparison, and the getters don't
        // convert. Converting to LONG first lets one getter serve all the rows.
        as_long.convert(&r, c_data::LONG);
        EXPECT_EQ(as_long.get_i4(), k.expected) << k.what;
    }
    tlx::op_add(&five, &two, &r);
    EXPECT_EQ(r.get_type(), c_data::LONG);
    tlx::op_eq(&five, &two, &r);
    EXPECT_EQ(r.get_type(), c_data::BYTE);
    tlx::op_neg(&five, &r);
    EXPECT_EQ(r.get_i4(), -5);
    tlx::op_bit_not(&five, &r);
    EXPECT_EQ(r.get_i4(), ~5);
    tlx::op_log_not(&five, &r);
    EXPECT_EQ(r.get_u1(), 0);
    c_data pointer;
    pointer.create_pointer(0);
    // Only the presence of an error is checked, since the code is chosen by the operator and not
    // by the library.
    EXPECT_NE(error_of([&] { tlx::op_mul(&five, &pointer, &r); }).code, 0) << "the operator's own errors";
}

TEST_F(TlxLibrary, OutputAndErrors) {
    tlx::print("ab");
    tlx::print_nl("c");
    tlx::print_nl("");
    // print adds no line end and print_nl adds one, even to an empty text: "ab", then "c" and a
    // line end, then a line end alone.
    EXPECT_EQ(output(), "abc\n\n");
    // Built from the code alone, the message is the bare template, with its %d not filled in.
    EXPECT_EQ(tlx::get_error_msg(c_error(E_SCALAR)), "scalar required: %d");
    // The text of an error holds at most 255 characters; the 300 given here are cut and still end
    // in a terminator.
    const c_error thrown = error_of([] { tlx::throw_error(std::string(300, 'e')); });
    EXPECT_EQ(thrown.code, E_TLX);
    EXPECT_EQ(std::string(thrown.text), std::string(255, 'e'));
}

}  // namespace
}  // namespace tl::test
