/*
 * Adds and verifies check letters in fixed groups of 13, and converts between the bare and the
 * grouped text. Luhnify and Unluhnify both compute each letter with Generate, so one undoes the
 * other as long as they share an alphabet. Unluhnify takes bare text only: separators and
 * look-alike digits have to go through Unchunkify and Untypeoify first, or the length or alphabet
 * check fails.
 */
#include "lib/protocol/luhn.h"

#include "lib/text/format.h"

namespace qm::protocol {

Result<char> LuhnAlphabet::Generate(std::string_view group) const {
  const size_t n = letters.size();
  size_t factor = 1;
  size_t sum = 0;
  for (char c : group) {
    const size_t v = letters.find(c);
    if (v == std::string_view::npos) {
      return {0, Error(text::Format("Digit %q not valid in alphabet %q",
                                    {text::Rune{static_cast<unsigned char>(c)}, letters}))};
    }
    size_t addend = factor * v;
    factor = factor == 2 ? 1 : 2;
    // With n = 32, a doubled '7' (value 31) gives 62, whose base-32 digits 1 and 30 add up to 31.
    addend = addend / n + addend % n;
    sum += addend;
  }
  // The outer remainder keeps the index in range when sum is a multiple of n: 64 gives 32 % 32 =
  // 0, hence 'A', while 33 gives 31, hence '7'.
  return {letters[(n - sum % n) % n], Error{}};
}

Result<std::string> Luhnify(std::string_view s) {
  if (s.size() != 52) return {{}, Error("unsupported string length")};
  std::string out;
  out.reserve(56);
  for (size_t i = 0; i < 4; ++i) {
    std::string_view group = s.substr(i * 13, 13);
    Result<char> check = kLuhnBase32.Generate(group);
    if (check.error) return {{}, check.error};
    out += group;
    out += check.value;
  }
  return {std::move(out), Error{}};
}

Result<std::string> Unluhnify(std::string_view s) {
  if (s.size() != 56) {
    return {{}, Error(text::Format("%q: unsupported string length %d", {s, s.size()}))};
  }
  std::string out;
  out.reserve(52);
  for (size_t i = 0; i < 4; ++i) {
    std::string_view group = s.substr(i * 14, 13);
    Result<char> check = kLuhnBase32.Generate(group);
    if (check.error) return {{}, check.error};
    if (check.value != s[i * 14 + 13]) {
      return {{}, Error(text::Format("%q: check digit incorrect", {s}))};
    }
    out += group;
  }
  return {std::move(out), Error{}};
}

std::string Chunkify(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 7);
  for (size_t i = 0; i < s.size(); i += 7) {
    if (i > 0) out += '-';
    out += s.substr(i, 7);
  }
  return out;
}

void Unchunkify(std::string& s) {
  std::erase_if(s, [](char c) { return c == '-' || c == ' '; });
}

void Untypeoify(std::string& s) {
  for (char& c : s) {
    if (c == '0') {
      c = 'O';
    } else if (c == '1') {
      c = 'I';
    } else if (c == '8') {
      c = 'B';
    }
  }
}

}  // namespace qm::protocol
