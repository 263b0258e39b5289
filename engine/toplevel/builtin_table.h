// The built-in routine table: one static list of routine records gathered from every topic's
// .def file, and its registration into the session's function and procedure tables.
#pragma once

#include "core/routine_record.h"

#include <cstdint>
#include <span>

namespace tl {

class c_session;

// The records as the .def files list them (topic by topic), without the end record.
std::span<const routine_record> builtin_routine_list();

// The table the session walks: the same records in ascending byte order of their table names,
// followed by a record whose name is null. Sorted once, on first use; records of equal names
// keep their listing order, so the first listed wins at registration.
const routine_record* builtin_routine_table();

// Whether a table (up to its null-name record) is in ascending byte order of names.
bool routine_table_in_order(const routine_record* table);

// Registers every record up to the null name: kind 2 as a function, kind 1 as a procedure;
// records of other kinds are skipped.
void register_routine_table(c_session& session, const routine_record* table);

// register_routine_table over builtin_routine_table().
void register_builtin_routines(c_session& session);

}  // namespace tl
