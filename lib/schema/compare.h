#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/schema/schema.h"

namespace qm::schema {

// What differs between two values of a type, by its field tables: called
// with the place (the XML names from the value down, "/" between them, a
// list entry as "name[N]" counting from 1) and the text of each side as the
// document writes it (a string in quotes). A list entry that one side lacks
// has "(none)" there. Fields outside XML are passed over, and so are lists
// of records without entries_of_records (a caller that matches those
// entries itself, by a key).
using Difference =
    std::function<void(std::string_view place, std::string_view before, std::string_view after)>;
void CompareValues(const Type* type, const void* before, const void* after,
                   const Difference& differs, bool entries_of_records = true);

}  // namespace qm::schema
