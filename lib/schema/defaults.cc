/*
 * Turns the default texts of a record's field table into values. ConvertDefault serves both
 * SetDefaults, which writes into a record, and CheckDefaults, which passes null to test the text
 * alone. The same bad text therefore comes back as an error from CheckDefaults but aborts the
 * program in SetDefaults. String lists are accepted there without being stored; FillNilSlices
 * fills them separately.
 */
#include "lib/schema/defaults.h"

#include <cstdlib>
#include <string_view>

#include "lib/platform/output.h"
#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::schema {

namespace {

bool IsStringList(const Type* type) {
  return type->kind == Kind::kList && type->list->elem->kind == Kind::kString;
}

// Converts a default text for a field of the given type; stores the result
// when value is not null. Says why a text cannot serve.
Error ConvertDefault(const Type* type, std::string_view text, void* value) {
  // A type's own parser takes precedence over its kind. Such a type must supply check_default too,
  // because the null case calls it without testing for it.
  if (type->parse_default != nullptr) {
    return value != nullptr ? type->parse_default(value, text) : type->check_default(text);
  }
  switch (type->kind) {
    case Kind::kString:
      if (value != nullptr) static_cast<std::string*>(value)->assign(text);
      return {};
    case Kind::kInt: {
      Result<int64_t> r = text::ParseInt(text);
      if (!r.error && value != nullptr) *static_cast<int64_t*>(value) = r.value;
      return r.error;
    }
    case Kind::kFloat: {
      Result<double> r = text::ParseFloat(text);
      if (!r.error && value != nullptr) *static_cast<double*>(value) = r.value;
      return r.error;
    }
    case Kind::kBool:
      // Only the exact text "true" gives true; every other text gives false without an error.
      if (value != nullptr) *static_cast<bool*>(value) = text == "true";
      return {};
    default:
      if (IsStringList(type)) return {};
      return Error(std::string("cannot set a default on a field of type ").append(type->name));
  }
}

[[noreturn]] void Defect(const Record& record, const Field& f, const Error& err) {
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

// Sets the fields of this one record and does not descend into records nested in it.
void SetDefaults(const Type* type, void* record) {
  const Record& rec = *type->record;
  for (const Field& f : rec.fields) {
    if (f.default_text.empty()) continue;
    if (Error err = ConvertDefault(f.type, f.default_text, f.In(record))) Defect(rec, f, err);
  }
}

Error FillNilSlices(const Type* type, void* record) {
  for (const Field& f : type->record->fields) {
    if (f.default_text.empty() || !IsStringList(f.type)) continue;
    auto* list = static_cast<List<std::string>*>(f.In(record));
    // A list marked present keeps what it has, however many items that is.
    if (list->present) continue;
    std::vector<std::string> pieces;
    std::string_view rest = f.default_text;
    for (;;) {
      size_t comma = rest.find(',');
      // On the last piece comma is npos, and substr then takes all that remains. "a, b" gives "a"
      // and "b"; "a," gives "a" and an empty string.
      pieces.emplace_back(text::TrimSpace(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    list->assign(std::move(pieces));
  }
  return {};
}

Error CheckDefaults(const Type* type) {
  if (type->kind == Kind::kList) return CheckDefaults(type->list->elem);
  if (type->kind != Kind::kRecord) return {};
  const Record& rec = *type->record;
  for (const Field& f : rec.fields) {
    // Runs before the empty-text test, so that records nested in a field without a default are
    // checked too.
    if (Error err = CheckDefaults(f.type)) return err;
    if (f.default_text.empty()) continue;
    if (Error err = ConvertDefault(f.type, f.default_text, nullptr)) {
      return Error(
          std::string(rec.name).append(".").append(f.name).append(": ").append(err.message()));
    }
  }
  return {};
}

}  // namespace qm::schema
