/*
 * Turns the default texts in schema field tables into field values, and tidies string lists.
 * Setting and checking defaults share one converter, which only judges the text when it is given
 * no destination. String lists pass through that converter untouched and are filled in a separate
 * step, so a record needs both calls to get all its defaults.
 */
#include "lib/util/utils.h"

#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "lib/platform/output.h"
#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::util {

namespace {

bool IsStringList(const schema::Type* type) {
  return type->kind == schema::Kind::kList && type->list->elem->kind == schema::Kind::kString;
}

// Converts a default text for a field of the given type; stores the result
// when value is not null. Says why a text cannot serve.
Error ConvertDefault(const schema::Type* type, std::string_view text, void* value) {
  // A type's own parser takes precedence over its kind, so even a string or integer kind can have
  // its own syntax.
  if (type->parse_default != nullptr) {
    return value != nullptr ? type->parse_default(value, text) : type->check_default(text);
  }
  switch (type->kind) {
    case schema::Kind::kString:
      if (value != nullptr) static_cast<std::string*>(value)->assign(text);
      return {};
    case schema::Kind::kInt: {
      Result<int64_t> r = text::ParseInt(text);
      // A failed parse leaves the field as it was.
      if (!r.error && value != nullptr) *static_cast<int64_t*>(value) = r.value;
      return r.error;
    }
    case schema::Kind::kFloat: {
      Result<double> r = text::ParseFloat(text);
      if (!r.error && value != nullptr) *static_cast<double*>(value) = r.value;
      return r.error;
    }
    // No text is refused here: "True" and "1" store false, just as "false" does.
    case schema::Kind::kBool:
      if (value != nullptr) *static_cast<bool*>(value) = text == "true";
      return {};
    default:
      if (IsStringList(type)) return {};
      return Error(std::string("cannot set a default on a field of type ").append(type->name));
  }
}

// The flush comes before std::abort because abort runs no destructors that could still write the
// message out.
[[noreturn]] void Defect(const schema::Record& record, const schema::Field& f, const Error& err) {
  platform::Output& out = platform::Stderr();
  out.Write("defect in the field table of ");
  out.Write(record.name);
  out.Write(".");
  out.Write(f.name);
  out.Write(": ");
  out.Write(err.message());
  out.Put('\n');
  out.Flush();
  std::abort();
}

}  // namespace

void SetDefaults(const schema::Type* type, void* record) {
  const schema::Record& rec = *type->record;
  for (const schema::Field& f : rec.fields) {
    if (f.default_text.empty()) continue;
    if (Error err = ConvertDefault(f.type, f.default_text, f.In(record))) Defect(rec, f, err);
  }
}

Error FillNilSlices(const schema::Type* type, void* record) {
  for (const schema::Field& f : type->record->fields) {
    if (f.default_text.empty() || !IsStringList(f.type)) continue;
    auto* list = static_cast<schema::List<std::string>*>(f.In(record));
    if (list->present) continue;
    std::vector<std::string> pieces;
    std::string_view rest = f.default_text;
    // The text after the last comma is a piece too, so "a, b,," gives "a", "b", "" and "".
    for (;;) {
      size_t comma = rest.find(',');
      pieces.emplace_back(text::TrimSpace(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    list->assign(std::move(pieces));
  }
  return {};
}

std::vector<std::string> UniqueTrimmedStrings(std::vector<std::string>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  // Holds views into the strings of list, so all trimming must be finished before the first
  // insert.
  std::unordered_set<std::string_view> seen;
  seen.reserve(list.size());
  for (std::string& s : list) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
      s.clear();
    } else {
      // The tail is cut first so that b stays valid: "  a " has b = 2, becomes "  a", then "a".
      s.erase(s.find_last_not_of(' ') + 1);
      s.erase(0, b);
    }
  }
  for (const std::string& s : list) {
    if (seen.insert(s).second) out.push_back(s);
  }
  return out;
}

Error CheckDefaults(const schema::Type* type) {
  // The recursion keeps no record of visited types, so it ends only if no record type contains
  // itself, even through a list.
  if (type->kind == schema::Kind::kList) return CheckDefaults(type->list->elem);
  if (type->kind != schema::Kind::kRecord) return {};
  const schema::Record& rec = *type->record;
  for (const schema::Field& f : rec.fields) {
    if (Error err = CheckDefaults(f.type)) return err;
    if (f.default_text.empty()) continue;
    if (Error err = ConvertDefault(f.type, f.default_text, nullptr)) {
      return Error(
          std::string(rec.name).append(".").append(f.name).append(": ").append(err.message()));
    }
  }
  return {};
}

}  // namespace qm::util
