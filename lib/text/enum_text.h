#pragma once

#include <span>
#include <string>
#include <string_view>

// Text forms of the document's small enumerations. Each enumeration keeps one
// table of names (the text written for each named value) and, where older
// documents used other words, a table of extra spellings accepted on reading.
// Matching is byte for byte: the document's spelling is the contract, so no
// case folding or trimming happens here.
namespace qm::text {

template <class E>
struct EnumName {
  E value;
  std::string_view text;
};

template <class E>
struct EnumTexts {
  std::span<const EnumName<E>> names;    // written and read
  std::span<const EnumName<E>> aliases;  // read only
};

// The written text of v, or fallback for a value without a name.
template <class E>
constexpr std::string_view EnumToText(const EnumTexts<E>& t, E v, std::string_view fallback) {
  for (const EnumName<E>& n : t.names) {
    if (n.value == v) return n.text;
  }
  return fallback;
}

// The value whose name or extra spelling is exactly text, or fallback.
template <class E>
constexpr E EnumFromText(const EnumTexts<E>& t, std::string_view text, E fallback) {
  for (const EnumName<E>& n : t.names) {
    if (n.text == text) return n.value;
  }
  for (const EnumName<E>& n : t.aliases) {
    if (n.text == text) return n.value;
  }
  return fallback;
}

}  // namespace qm::text
