#pragma once

#include "lib/schema/schema.h"
#include "lib/util/error.h"

// Filling records from the default texts of their field tables.
namespace qm::schema {

// Overwrites every field of the record that has a default text with the value
// of that text: a type's own ParseDefault, the text itself, a decimal integer
// or float, or a boolean (true exactly for "true"). List fields are left to
// FillNilSlices. Nested records are not entered. A default text that does not
// convert is a defect of the field tables and stops the program; the tables'
// test checks every one of them.
void SetDefaults(const Type* type, void* record);

template <class R>
void SetDefaults(R& record) {
  SetDefaults(kTypeOf<R>, &record);
}

// Gives every absent list-of-text field that has a default text the pieces of
// that text split at "," and trimmed of white space (empty pieces are kept).
// Lists that are present, even empty, are left alone. Never fails.
Error FillNilSlices(const Type* type, void* record);

template <class R>
Error FillNilSlices(R& record) {
  return FillNilSlices(kTypeOf<R>, &record);
}

// Checks that every default text of the record's table, and of every record
// reachable from it, converts to its field's type. Returns the first defect.
Error CheckDefaults(const Type* type);

}  // namespace qm::schema
