/*
 * Reads, prints and interprets quantities with a unit, and binds them to the schema tables.
 * ParseSize does the reading and ParseDefault stores its outcome in an existing record. The unit
 * is kept as written; BaseValue and Percentage look into it only when asked.
 */
#include "lib/config/size.h"

#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::config {

Result<Size> ParseSize(std::string_view text) {
  std::string_view s = text::TrimSpace(text);
  if (s.empty()) return {};
  size_t end = 0;
  // A comma is taken into the number although the parser rejects it, so "1,5 %" fails as a whole
  // instead of reading as 1 with the unit ",5 %". A text such as "GiB" leaves the number empty,
  // which also fails.
  while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == ',')) {
    ++end;
  }
  std::string_view number = s.substr(0, end);
  while (end < s.size() && s[end] == ' ') ++end;
  Result<double> v = text::ParseFloat(number);
  if (v.error) return {{}, v.error};
  return {Size{v.value, std::string(s.substr(end))}, Error{}};
}

Error Size::ParseDefault(std::string_view text) {
  Result<Size> r = ParseSize(text);
  *this = std::move(r.value);
  return r.error;
}

double Size::BaseValue() const {
  double mult = 1;
  if (!Unit.empty()) {
    switch (Unit.front()) {
      case 'k':
      case 'K':
        mult = 1e3;
        break;
      case 'm':
      case 'M':
        mult = 1e6;
        break;
      case 'g':
      case 'G':
        mult = 1e9;
        break;
      case 't':
      case 'T':
        mult = 1e12;
        break;
      default:
        break;
    }
  }
  return Value * mult;
}

bool Size::Percentage() const {
  return Unit.find('%') != std::string::npos;
}

std::string Size::String() const {
  std::string out;
  text::AppendFloat(out, Value);
  out += ' ';
  out += Unit;
  return out;
}

namespace {

constexpr schema::Field kSizeFields[] = {
    schema::CharData<&Size::Value>({.json = "value"}),
    schema::Attr<&Size::Unit>("unit"),
};

}  // namespace

const schema::Record Size::kRecord{kTypeName, kSizeFields};

}  // namespace qm::config
