#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/util/error.h"

// Text forms of the document's small enumerations. Each enumeration states
// its forms as data, in its own EnumTraits<E> beside its definition:
//
//   kTypeName      the name messages give the type
//   kNames         the text written (and read) for each named value
//   kAliases       optional: spellings of older documents, read only
//   kUnnamedText   the text written for a value without a name
//   kUnknownValue  the value that any other text reads as
//   kDisplayNames  optional: a display form (String) that differs from the
//                  document text; a value without one shows as its number
//
// The conversions below are the same for every enumeration. Matching is byte
// for byte: the document's spelling is the contract, so no case folding or
// trimming happens here. Reading never fails: other text reads as
// kUnknownValue.
//
// The field tables find the conversions by argument-dependent lookup, so the
// namespace of each enumeration names them with
//   using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;
namespace qm::text {

template <class E>
struct EnumName {
  E value;
  std::string_view text;
};

template <class E>
struct EnumTraits;  // one for each enumeration, with the members above

template <class E>
concept TextEnum = std::is_enum_v<E> && requires {
  { EnumTraits<E>::kTypeName } -> std::convertible_to<std::string_view>;
  EnumTraits<E>::kNames;
  { EnumTraits<E>::kUnnamedText } -> std::convertible_to<std::string_view>;
  { EnumTraits<E>::kUnknownValue } -> std::convertible_to<E>;
};

template <TextEnum E>
constexpr std::string_view TypeName(const E*) {
  return EnumTraits<E>::kTypeName;
}

// The value whose name or older spelling is exactly text, or kUnknownValue.
template <TextEnum E>
Error UnmarshalText(E& v, std::string_view text) {
  using T = EnumTraits<E>;
  for (const EnumName<E>& n : T::kNames) {
    if (n.text == text) {
      v = n.value;
      return Error{};
    }
  }
  if constexpr (requires { T::kAliases; }) {
    for (const EnumName<E>& n : T::kAliases) {
      if (n.text == text) {
        v = n.value;
        return Error{};
      }
    }
  }
  v = T::kUnknownValue;
  return Error{};
}

// Appends the name of v, or kUnnamedText.
template <TextEnum E>
void MarshalText(const E& v, std::string& out) {
  using T = EnumTraits<E>;
  for (const EnumName<E>& n : T::kNames) {
    if (n.value == v) {
      out += n.text;
      return;
    }
  }
  out += T::kUnnamedText;
}

// The display form: the display name where the enumeration has those (else
// the decimal number), otherwise the document text.
template <TextEnum E>
std::string String(const E& v) {
  using T = EnumTraits<E>;
  if constexpr (requires { T::kDisplayNames; }) {
    for (const EnumName<E>& n : T::kDisplayNames) {
      if (n.value == v) return std::string(n.text);
    }
    return std::to_string(static_cast<std::underlying_type_t<E>>(v));
  } else {
    std::string out;
    MarshalText(v, out);
    return out;
  }
}

// The texts of E as data, for generic code that lists them (the lint
// program, the schemas): kNamesOf the names written for named values,
// kAliasesOf the older spellings that are read too. Any other text reads as
// kUnknownValue.
template <TextEnum E, size_t N>
constexpr std::array<std::string_view, N> TextsOf(const EnumName<E> (&names)[N]) {
  std::array<std::string_view, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = names[i].text;
  return out;
}
template <TextEnum E>
inline constexpr auto kNamesOf = TextsOf(EnumTraits<E>::kNames);
template <TextEnum E>
constexpr auto AliasesOf() {
  if constexpr (requires { EnumTraits<E>::kAliases; }) {
    return TextsOf(EnumTraits<E>::kAliases);
  } else {
    return std::array<std::string_view, 0>{};
  }
}
template <TextEnum E>
inline constexpr auto kAliasesOf = AliasesOf<E>();
// The text written for kUnknownValue, what any other text reads as.
template <TextEnum E>
constexpr std::string_view FallbackTextOf() {
  for (const EnumName<E>& n : EnumTraits<E>::kNames) {
    if (n.value == EnumTraits<E>::kUnknownValue) return n.text;
  }
  return EnumTraits<E>::kUnnamedText;
}

}  // namespace qm::text
