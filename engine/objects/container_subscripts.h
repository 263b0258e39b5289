// The element chains of LIST and HASH subscripts: l[2, 3:5] takes element 2 of the list and
// subscripts it further, h['a', 'b'] looks up 'a' and then 'b' in the table found there. The
// subscript engine calls these through its hooks when the subscripted value may be a container.
#pragma once

namespace tl {

class c_data;
class c_subscript;

// True when the read completed into result; otherwise the list's source and remaining subscripts
// are left for an ordinary array read.
bool container_read_chain(c_subscript& list, c_data& result);
// True when the store completed; otherwise the remaining subscripts store into the list's source.
bool container_write_chain(c_subscript& list, c_data& value);

// The executor's one-subscript forms on a HASH: h[key] reads a copy of the key's value and
// h[key] = v stores it, the key taken as it is (never as a 64-bit position); h[LIST of keys] and
// h[array of keys] read a new HASH of those entries; h[array or LIST of keys] = v stores under
// every key. False when the source is no HASH or the form is not one of these.
bool hash_index_read(c_data& source, c_data& index, c_data& result);
bool hash_index_write(c_data& target, c_data& index, c_data& value);

// The one-subscript forms on an object whose brackets are the native LIST or HASH ones, taken
// without the subscript engine: l[i] and l[i] = v for an integer scalar inside the list, h[key]
// for a defined numeric or string scalar key the table holds, h[key] = v for such a key. False
// (nothing done) leaves every other case, errors included, to the general path.
bool container_fast_read(c_data& object, c_data& index, c_data& result);
bool container_fast_write(c_data& object, c_data& index, c_data& value);

// d.name on a DICTIONARY object: reading copies the entry NAME into value (E_NOKEY naming it when
// absent); writing stores value under NAME (moved when it is a temporary).
void dictionary_member(c_data& object, c_data& value, const char* name, bool read);

// Points the subscript engine's and the heap's container services at the native containers.
void install_container_services();

}  // namespace tl
