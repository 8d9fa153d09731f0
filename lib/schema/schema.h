#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/schema/list.h"
#include "lib/util/error.h"

// Field tables. Every record of the document describes its fields in one
// static table: the XML name and form, the omit-when-empty mark, the JSON key,
// the default and restart texts, and how to reach the field. The readers, the
// writer and the defaults walk these tables in declaration order; nothing is
// written per field.
namespace qm::schema {

class XmlDecoder;
class XmlEncoder;
struct Record;
struct Type;

enum class XmlForm : uint8_t {
  kNone,      // not in XML
  kAttr,      // an attribute of the record's element
  kElem,      // a child element (one per entry for a list)
  kCharData,  // the text of the record's own element
  kRoot,      // the record's own element name (an XmlName field)
};

enum class Omit : bool { kNo = false, kEmpty = true };

enum class Kind : uint8_t {
  kString,
  kInt,
  kFloat,
  kBool,
  kText,       // a value with its own text form (enumerations, identifiers, timestamps)
  kRecord,     // a nested record, with its own table
  kList,       // a List<T>
  kStringMap,  // a StringMap
  kXmlName,    // an XmlName
};

// Text hooks of a value type: its document text in both directions.
struct TextHooks {
  Error (*unmarshal)(void* value, std::string_view text);
  void (*marshal)(const void* value, std::string& out);  // appends
  bool (*is_zero)(const void* value);
};

// A record that reads and writes its XML element itself.
struct XmlHooks {
  // Called with the decoder positioned on the element's start token; reads
  // through its end token.
  Error (*unmarshal)(XmlDecoder& decoder, void* value);
  // Writes the whole element under the given name.
  void (*marshal)(XmlEncoder& encoder, std::string_view name, const void* value);
};

// Operations on a List<T>, erased to its element type.
struct ListOps {
  const Type* elem;
  size_t elem_size;  // bytes of one entry, before anything it owns
  size_t (*size)(const void* list);
  const void* (*at)(const void* list, size_t i);
  void* (*append)(void* list);  // appends a zero entry (the list becomes present)
  void (*clear)(void* list);    // present and empty
  void (*make_absent)(void* list);
};

struct Type {
  Kind kind;
  std::string_view name;  // as messages name it: "string", "int64", "FolderType", ...
  const TextHooks* text = nullptr;
  const Record* record = nullptr;
  const ListOps* list = nullptr;
  const XmlHooks* xml = nullptr;
  // For a type that converts its own default text (ParseDefault): store it
  // into a value, or only try the conversion on a scratch value.
  Error (*parse_default)(void* value, std::string_view text) = nullptr;
  Error (*check_default)(std::string_view text) = nullptr;
};

struct Field {
  std::string_view name;  // the field's name in the code, for messages
  XmlForm xml_form;
  std::string_view xml_name;
  Omit omit;
  std::string_view json_key;  // empty: not in JSON
  std::string_view default_text;
  std::string_view restart;
  const Type* type;
  void* (*access)(void* record);

  void* In(void* record) const { return access(record); }
  const void* In(const void* record) const { return access(const_cast<void*>(record)); }
};

struct Record {
  std::string_view name;
  std::span<const Field> fields;
};

// ---- Types of values, found from the C++ type of a field.

template <class T>
concept HasTextHooks = requires(T& v, const T& c, std::string_view s, std::string& out) {
  { UnmarshalText(v, s) } -> std::same_as<Error>;
  MarshalText(c, out);
};

template <class T>
concept IsRecord = requires { T::kRecord; };

template <class T>
concept HasXmlHooks = IsRecord<T> && requires { T::kXmlHooks; };

template <class T>
concept HasParseDefault = requires(T& v, std::string_view s) {
  { v.ParseDefault(s) } -> std::same_as<Error>;
};

template <class T>
Error ParseDefaultOf(void* v, std::string_view s) {
  return static_cast<T*>(v)->ParseDefault(s);
}

template <class T>
Error CheckDefaultOf(std::string_view s) {
  T scratch;
  return scratch.ParseDefault(s);
}

template <class T>
struct TypeOfT;

template <class T>
inline constexpr const Type* kTypeOf = &TypeOfT<T>::value;

template <>
struct TypeOfT<std::string> {
  static constexpr Type value{Kind::kString, "string"};
};
template <>
struct TypeOfT<int64_t> {
  static constexpr Type value{Kind::kInt, "int64"};
};
template <>
struct TypeOfT<double> {
  static constexpr Type value{Kind::kFloat, "float64"};
};
template <>
struct TypeOfT<bool> {
  static constexpr Type value{Kind::kBool, "bool"};
};
template <>
struct TypeOfT<StringMap> {
  static constexpr Type value{Kind::kStringMap, "map of string to string"};
};
template <>
struct TypeOfT<XmlName> {
  static constexpr Type value{Kind::kXmlName, "name"};
};

template <class T>
struct TextHooksOf {
  static Error Unmarshal(void* v, std::string_view s) {
    return UnmarshalText(*static_cast<T*>(v), s);
  }
  static void Marshal(const void* v, std::string& out) {
    MarshalText(*static_cast<const T*>(v), out);
  }
  static bool IsZero(const void* v) { return *static_cast<const T*>(v) == T{}; }
  static constexpr TextHooks value{&Unmarshal, &Marshal, &IsZero};
};

// A text-hooked type names itself for messages with a constexpr
// TypeName(const T*) beside its text hooks.
template <class T>
constexpr std::string_view TextTypeName() {
  if constexpr (requires { TypeName(static_cast<const T*>(nullptr)); }) {
    return TypeName(static_cast<const T*>(nullptr));
  } else {
    return "text";
  }
}

template <class T>
  requires HasTextHooks<T>
struct TypeOfT<T> {
  static constexpr Type value{Kind::kText, TextTypeName<T>(), &TextHooksOf<T>::value};
};

template <class T>
  requires IsRecord<T>
struct TypeOfT<T> {
  static constexpr const XmlHooks* XmlOf() {
    if constexpr (HasXmlHooks<T>) {
      return &T::kXmlHooks;
    } else {
      return nullptr;
    }
  }
  static constexpr auto ParseDefaultFn() {
    if constexpr (HasParseDefault<T>) {
      return &ParseDefaultOf<T>;
    } else {
      return static_cast<Error (*)(void*, std::string_view)>(nullptr);
    }
  }
  static constexpr auto CheckDefaultFn() {
    if constexpr (HasParseDefault<T>) {
      return &CheckDefaultOf<T>;
    } else {
      return static_cast<Error (*)(std::string_view)>(nullptr);
    }
  }
  static constexpr Type value{Kind::kRecord, T::kTypeName, nullptr,          &T::kRecord,
                              nullptr,       XmlOf(),      ParseDefaultFn(), CheckDefaultFn()};
};

template <class T>
struct ListOpsOf {
  static size_t Size(const void* l) { return static_cast<const List<T>*>(l)->items.size(); }
  static const void* At(const void* l, size_t i) {
    return &static_cast<const List<T>*>(l)->items[i];
  }
  static void* Append(void* l) { return &static_cast<List<T>*>(l)->emplace_back(); }
  static void Clear(void* l) {
    auto* list = static_cast<List<T>*>(l);
    list->items.clear();
    list->present = true;
  }
  static void MakeAbsent(void* l) { static_cast<List<T>*>(l)->make_absent(); }
  static constexpr ListOps value{kTypeOf<T>, sizeof(T), &Size, &At, &Append, &Clear, &MakeAbsent};
};

template <class T>
struct TypeOfT<List<T>> {
  static constexpr Type value{Kind::kList, "list", nullptr, nullptr, &ListOpsOf<T>::value};
};

// ---- Building table rows.

template <class M>
struct MemberTraits;
template <class R, class V>
struct MemberTraits<V R::*> {
  using Record = R;
  using Value = V;
};

template <auto Member>
void* AccessMember(void* record) {
  using Traits = MemberTraits<decltype(Member)>;
  return &(static_cast<typename Traits::Record*>(record)->*Member);
}

// One row of a field table. name is the field's name in the code.
template <auto Member>
constexpr Field MakeField(std::string_view name, XmlForm form, std::string_view xml_name, Omit omit,
                          std::string_view json_key, std::string_view default_text = {},
                          std::string_view restart = {}) {
  using Value = typename MemberTraits<decltype(Member)>::Value;
  return Field{name,    form,           xml_name,
               omit,    json_key,       default_text,
               restart, kTypeOf<Value>, &AccessMember<Member>};
}

}  // namespace qm::schema
