// tlx::c_data: each method hands this cell to the export of the same name.
#include "tlx_impl.h"

#include <cstdint>

namespace tlx {

namespace {

// Extents cross between the two types both by copying and, in get_array_dims, by reinterpreting
// the pointer. The latter relies on equal size and alignment.
static_assert(sizeof(long long) == sizeof(int64_t) && alignof(long long) == alignof(int64_t));

// The exports' complex records and the standard complex types, both ways.
template <typename engine_t, typename public_t>
engine_t to_engine(public_t value) {
    return engine_t(value);
}
// The complex records are filled part by part, real first: 3+4i becomes {3, 4}.
template <>
tl::tlx_complex4 to_engine<tl::tlx_complex4>(std::complex<float> value) {
    return {value.real(), value.imag()};
}
template <>
tl::tlx_complex8 to_engine<tl::tlx_complex8>(std::complex<double> value) {
    return {value.real(), value.imag()};
}
// The target type is the first template parameter, so a caller names just that one and the source
// type is deduced from the argument.
template <typename public_t, typename engine_t>
public_t from_engine(engine_t value) {
    return public_t(value);
}
template <>
std::complex<float> from_engine<std::complex<float>>(tl::tlx_complex4 value) {
    return {value.re, value.im};
}
template <>
std::complex<double> from_engine<std::complex<double>>(tl::tlx_complex8 value) {
    return {value.re, value.im};
}

// The extents in the exports' integer type (the same width, another C++ type).
std::vector<int64_t> engine_extents(int ndim, const long long* dims) {
    // A missing or empty extent list gives an empty vector, which extents_or_null turns into a
    // null pointer. ndim itself still reaches the export unchanged.
    if (ndim <= 0 || !dims) return {};
    // dims must have at least ndim readable entries, since that many are copied.
    return std::vector<int64_t>(dims, dims + ndim);
}
// An explicit null for the empty case, because data() of an empty vector need not be null. The
// pointer belongs to the vector, so callers keep the vector in a local until the export returns.
const int64_t* extents_or_null(const std::vector<int64_t>& extents) {
    return extents.empty() ? nullptr : extents.data();
}

// The definition's entries as the exports take them: names, and value cells as plain addresses.
std::vector<void*> entry_values(const c_struct_def& def) {
    // Copies addresses, not cells, and a null entry, which marks an inherited structure, stays
    // null. The address of a c_data serves as a cell address because cell_ is its only data member
    // and the class has no virtual functions.
    return std::vector<void*>(def.tag_values.begin(), def.tag_values.end());
}

}  // namespace

// cell_ is raw storage without an initialiser, so the export has to set it up before another
// method reads it.
c_data::c_data() { tl::tlx_data_ctor(cell_); }
// The same export as undef(), so a cell that was explicitly undefined goes through it a second
// time here.
c_data::~c_data() { tl::tlx_data_undef(cell_); }
void c_data::undef() { tl::tlx_data_undef(cell_); }
// source is dereferenced here to reach its cell, so it must not be null; the same holds for move
// and convert.
void c_data::assign(const c_data* source) { tl::tlx_data_assign(static_cast<void*>(cell_), source->cell_); }
void c_data::move(c_data* source) { tl::tlx_data_move(cell_, source->cell_); }

// Defines one setter and getter pair per scalar type. The exports take the address of a value in
// the engine's own type, so each value passes through a local and is converted on the way in or
// out. The getter's local starts zeroed, so it is never read uninitialised.
#define TLX_DEFINE_SCALAR_MEMBERS(suffix, ctype, code)          \
    void c_data::set_##suffix(detail::scalar_t<code> value) {   \
        const ctype local = to_engine<ctype>(value);            \
        tl::tlx_data_set_##suffix(cell_, &local);               \
    }                                                           \
    detail::scalar_t<code> c_data::get_##suffix() {            \
        ctype local{};                                          \
        tl::tlx_data_get_##suffix(cell_, &local);               \
        return from_engine<detail::scalar_t<code>>(local);      \
    }
TLX_SCALAR_TYPES(TLX_DEFINE_SCALAR_MEMBERS)
#undef TLX_DEFINE_SCALAR_MEMBERS

void c_data::set_string(const std::string& value) { tl::tlx_data_set_string(cell_, value); }
// Strings are written by hand outside the macro because they cross as std::string, not through the
// address of a local.
std::string c_data::get_string() { return tl::tlx_data_get_string(cell_); }

void c_data::create_array(e_type type, int ndim, const long long* dims) {
    const std::vector<int64_t> extents = engine_extents(ndim, dims);
    // extents is a named local so that its storage outlives the call that receives the pointer.
    tl::tlx_data_create_array(cell_, type, ndim, extents_or_null(extents));
}

void c_data::create_struct(const std::string& name) { tl::tlx_data_create_struct(cell_, name); }

void c_data::create_struct(const c_struct_def& def) {
    const std::vector<void*> values = entry_values(def);
    // The count comes from tag_names alone, so tag_values must have as many entries in the same
    // order. Both vectors are public, and adding to just one of them breaks this pairing.
    tl::tlx_data_create_struct(cell_, def.name, int32_t(def.tag_names.size()), def.tag_names, values.data());
}

void c_data::create_struct_array(const std::string& name, int ndim, const long long* dims) {
    const std::vector<int64_t> extents = engine_extents(ndim, dims);
    tl::tlx_data_create_struct_array(cell_, name, ndim, extents_or_null(extents));
}

// The definition's entries and the extents are two separate lists with their own counts: two tags
// and dims {5} pass 2 with the names and values, then 1 with {5}.
void c_data::create_struct_array(const c_struct_def& def, int ndim, const long long* dims) {
    const std::vector<void*> values = entry_values(def);
    const std::vector<int64_t> extents = engine_extents(ndim, dims);
    tl::tlx_data_create_struct_array(cell_, def.name, int32_t(def.tag_names.size()), def.tag_names, values.data(),
                                     ndim, extents_or_null(extents));
}

void c_data::create_pointer(int allocate) { tl::tlx_data_create_pointer(cell_, allocate); }

void c_data::check_type(e_type type) { tl::tlx_data_check_type(cell_, type); }
void c_data::check_defined() { tl::tlx_data_check_defined(cell_); }
void c_data::check_scalar() { tl::tlx_data_check_scalar(cell_); }
void c_data::check_array() { tl::tlx_data_check_array(cell_); }
void c_data::check_array_ndim(int n) { tl::tlx_data_check_array_ndim(cell_, n); }
void c_data::check_array_dim(int i, long long n) { tl::tlx_data_check_array_dim(cell_, i, n); }
void c_data::check_num() { tl::tlx_data_check_num(cell_); }
void c_data::check_var() { tl::tlx_data_check_var(cell_); }

bool c_data::is_scalar() { return tl::tlx_data_is_scalar(cell_); }
bool c_data::is_array() { return tl::tlx_data_is_array(cell_); }
bool c_data::key_set() { return tl::tlx_data_key_set(cell_); }
bool c_data::is_true() { return tl::tlx_data_is_true(cell_); }
bool c_data::is_zero() { return tl::tlx_data_is_zero(cell_); }
bool c_data::is_var() { return tl::tlx_data_is_var(cell_); }
bool c_data::is_tmp() { return tl::tlx_data_is_tmp(cell_); }

// A plain cast, so e_type must keep the engine's numbering: code 7 comes back as DOUBLE.
c_data::e_type c_data::get_type() { return e_type(tl::tlx_data_get_type(cell_)); }
long long c_data::get_size() { return tl::tlx_data_get_size(cell_); }
void* c_data::get_address() { return tl::tlx_data_get_address(cell_); }
int c_data::get_array_ndim() { return tl::tlx_data_get_array_ndim(cell_); }
// The extents block holds 64-bit integers; long long has the same width and alignment.
const long long* c_data::get_array_dims() {
    return reinterpret_cast<const long long*>(tl::tlx_data_get_array_dims(cell_));
}
long long c_data::get_array_dim(int i) { return tl::tlx_data_get_array_dim(cell_, i); }
long long c_data::get_array_size() { return tl::tlx_data_get_array_size(cell_); }
void* c_data::get_array_address() { return tl::tlx_data_get_array_address(cell_); }
std::string c_data::get_struct_name() { return tl::tlx_data_get_struct_name(cell_); }
int c_data::get_struct_ntag() { return tl::tlx_data_get_struct_ntag(cell_); }
// names is turned into a reference, so it must point to a vector.
void c_data::get_struct_tags(std::vector<std::string>* names) { tl::tlx_data_get_struct_tags(cell_, *names); }
// A heap cell is an engine cell, which is what a c_data is.
c_data* c_data::get_heap_var() { return static_cast<c_data*>(tl::tlx_data_get_heap_var(cell_)); }

// The export takes the source first and the destination last, while this method is called on the
// destination.
void c_data::convert(c_data* source, e_type type) { tl::tlx_data_convert(source->cell_, type, cell_); }
long long c_data::convert_to_im() { return tl::tlx_data_convert_to_im(cell_); }

}  // namespace tlx
