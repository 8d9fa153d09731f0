/*
 * Turns text such as "0.5 GiB" into a number and a unit kept as written, and gives the unit a
 * meaning only on demand. ParseSize splits the text and ParseDefault stores its result in place;
 * BaseValue and Percentage later interpret the unit, so an odd unit passes parsing without an
 * error. UnitReadsAsWritten is the separate, stricter check for such units.
 */
#include "lib/config/size.h"

#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::config {

Result<Size> ParseSize(std::string_view text) {
  std::string_view s = text::TrimSpace(text);
  if (s.empty()) return {};
  size_t end = 0;
  // Commas are taken in so that "1,5 %" fails in ParseFloat; stopping at the comma would give 1
  // with the unit ",5 %".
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
  // front() is undefined on an empty string, so a plain number skips the switch and keeps the
  // multiplier 1.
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

bool Size::UnitReadsAsWritten(std::string_view unit) {
  if (unit.empty() || unit == "%") return true;
  std::string lower;
  for (char c : unit) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  std::string_view rest = lower;
  // The multiplier, as a letter or a word; none is a plain count of bytes.
  constexpr std::string_view kWords[] = {"kilo", "mega", "giga", "tera"};
  bool multiplied = false;
  // Words are tried before single letters: taking only the "m" off "megabytes" would leave
  // "egabytes", which matches no ending below.
  for (std::string_view word : kWords) {
    if (rest.starts_with(word)) {
      rest.remove_prefix(word.size());
      multiplied = true;
      break;
    }
  }
  if (!multiplied && !rest.empty() &&
      std::string_view("kmgt").find(rest.front()) != std::string_view::npos) {
    rest.remove_prefix(1);
    multiplied = true;
    // "GiB" is taken as 1e9 bytes, not 2^30: a threshold of free space
    // means much the same either way, and these are the units people write.
    if (rest.starts_with('i')) rest.remove_prefix(1);
  }
  if (rest.empty()) return multiplied;
  return rest == "b" || rest == "byte" || rest == "bytes";
}

bool Size::Percentage() const {
  return Unit.find('%') != std::string::npos;
}

std::string Size::String() const {
  std::string out;
  text::AppendFloat(out, Value);
  // The space is added for an empty unit too, so 3 without a unit gives "3 ".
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
