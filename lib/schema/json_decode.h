#pragma once

#include <cstddef>
#include <string_view>

#include "lib/schema/budget.h"
#include "lib/schema/read_notes.h"
#include "lib/schema/schema.h"
#include "lib/util/error.h"

namespace qm::schema {

// Fills a record from a JSON document by its field table.
//
// The whole input is checked first, so a syntax error stores nothing. Object
// members are matched to JSON keys exactly or, failing that, without regard to
// case; unknown members are skipped. An array replaces a list, null makes a
// list or table absent and leaves any other value as it was, and a missing key
// leaves the field alone. A value of the wrong JSON type is skipped and the
// walk goes on; the first such mismatch is the result. An error of a value's
// own text form ends the walk at once. List and table entries are paid from
// the budget for the input's size; past it the walk ends with its error.
Error DecodeJson(std::string_view input, const Type* type, void* value);

// The same within the given budget. With give_back, the memory of the text
// the walk has passed is given back to the system as it goes (its bytes then
// read as zeros): only for a caller that holds the text just to have it read
// and drops value on an error. A large text's syntax is then checked on
// another thread while the walk goes on, so a syntax error may come after
// part of the document was stored. With left, what is left of the budget is
// stored there on success. With notes, they are told what the walk takes
// and passes over, the walk alone (no check beside it), and nothing they
// still need is given back (ReadNotes::TextNeededFrom).
Error DecodeJson(std::string_view input, const Type* type, void* value, EntryBudget budget,
                 bool give_back = false, EntryBudget* left = nullptr, ReadNotes* notes = nullptr);

// For tests: reads with the syntax check beside the walk (on another thread
// when one is free) and the text given back in steps of give_back_step,
// whatever the text's size.
Error DecodeJsonBeside(std::string_view input, const Type* type, void* value,
                       size_t give_back_step);

}  // namespace qm::schema
