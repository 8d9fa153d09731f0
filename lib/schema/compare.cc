/*
 * Walks two values of one type in step, guided by the type's field tables, and reports each place
 * where they differ through a callback. Records and lists recurse down to scalars and maps, which
 * are turned into text and compared as text. One string holding the current place is shared by the
 * whole recursion.
 */
#include "lib/schema/compare.h"

#include "lib/text/format.h"
#include "lib/text/strconv.h"

namespace qm::schema {

namespace {

// A scalar's text as the document writes it; strings in quotes.
std::string TextOf(const Type* type, const void* value) {
  std::string out;
  switch (type->kind) {
    case Kind::kString:
      return text::Format("%q", {*static_cast<const std::string*>(value)});
    case Kind::kInt:
      text::AppendInt(out, *static_cast<const int64_t*>(value));
      break;
    case Kind::kFloat:
      text::AppendFloat(out, *static_cast<const double*>(value));
      break;
    case Kind::kBool:
      out = *static_cast<const bool*>(value) ? "true" : "false";
      break;
    case Kind::kText:
      type->text->marshal(value, out);
      break;
    case Kind::kStringMap:
      for (const auto& [k, v] : static_cast<const StringMap*>(value)->entries) {
        out += out.empty() ? "" : " ";
        out += text::Format("%q=%q", {k, v});
      }
      break;
    case Kind::kRecord:
    case Kind::kList:
    case Kind::kXmlName:
      break;
  }
  return out;
}

void Compare(const Type* type, const void* before, const void* after, std::string& place,
             const Difference& differs, bool records) {
  // Each level appends to place and cuts it back to this length before the next item. In entry
  // "folder[2]" keep is 9, so "folder[2]/path" shrinks to "folder[2]" again.
  const size_t keep = place.size();
  switch (type->kind) {
    case Kind::kRecord:
      for (const Field& f : type->record->fields) {
        if (f.xml_form == XmlForm::kNone || f.xml_form == XmlForm::kRoot) continue;
        // Character data adds no name, so a difference in it is reported at the enclosing
        // element's own place.
        if (f.xml_form != XmlForm::kCharData) {
          if (!place.empty()) place += '/';
          place += f.xml_name;
        }
        Compare(f.type, f.In(before), f.In(after), place, differs, records);
        place.resize(keep);
      }
      return;
    case Kind::kList: {
      const ListOps& ops = *type->list;
      if (!records && ops.elem->kind == Kind::kRecord) return;
      const size_t a = ops.size(before), b = ops.size(after);
      // Entries are paired by position, not by key: removing the first of three shifts the others,
      // and "[3]" is reported with "(none)" after.
      for (size_t i = 0; i < a || i < b; ++i) {
        place += '[' + std::to_string(i + 1) + ']';
        if (i < a && i < b) {
          Compare(ops.elem, ops.at(before, i), ops.at(after, i), place, differs, records);
        } else {
          // A record that one side lacks is reported once as "present", without descending into
          // its fields.
          const bool scalar = ops.elem->kind != Kind::kRecord;
          const std::string text =
              scalar ? TextOf(ops.elem, ops.at(i < a ? before : after, i)) : "";
          differs(place, i < a ? (scalar ? text : "present") : "(none)",
                  i < b ? (scalar ? text : "present") : "(none)");
        }
        place.resize(keep);
      }
      return;
    }
    case Kind::kXmlName:
      return;
    default: {
      std::string a = TextOf(type, before), b = TextOf(type, after);
      if (a != b) differs(place, a, b);
      return;
    }
  }
}

}  // namespace

// The views passed to differs point into strings that are changed or destroyed after the call, so
// a callback must copy what it keeps.
void CompareValues(const Type* type, const void* before, const void* after,
                   const Difference& differs, bool entries_of_records) {
  std::string place;
  Compare(type, before, after, place, differs, entries_of_records);
}

}  // namespace qm::schema
