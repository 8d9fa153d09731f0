#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/platform/memory.h"
#include "lib/schema/list.h"
#include "lib/text/enum_text.h"
#include "lib/util/error.h"

// Field tables. Every record of the document describes its fields in one
// static table: the XML name and form, the omit-when-empty mark, the JSON key,
// the default text, and how to reach the field. The readers, the writer and
// the defaults walk these tables in declaration order; nothing is written per
// field.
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
  // An enumeration's texts: the names it writes and the older spellings it
  // also reads. Every other text reads as its fallback value. Both empty
  // for other types.
  std::span<const std::string_view> names = {};
  std::span<const std::string_view> aliases = {};
  std::string_view fallback = {};  // the text written for the fallback value
};

// A record that reads and writes its XML element itself.
struct XmlHooks {
  // Called with the decoder positioned on the element's start token; reads
  // through its end token.
  Error (*unmarshal)(XmlDecoder& decoder, void* value);
  // Writes the whole element under the given name.
  void (*marshal)(XmlEncoder& encoder, std::string_view name, const void* value);
  // The record whose table the hooks read and write the element by, for
  // programs that describe the XML form (the editor schemas); null when
  // their code follows no table.
  const Type* element = nullptr;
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
  // A list of its own (absent), for a reader on another thread, and its end.
  void* (*create)();
  void (*destroy)(void* list);
  // Moves the first n entries of from to the end of to.
  void (*move_append)(void* to, void* from, size_t n);
  // Makes room for n entries in all.
  void (*reserve)(void* list, size_t n);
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

// The reader searches a row by form and XML name for every element it reads;
// with those columns after name, that loop compiles one instruction shorter.
struct Field {
  std::string_view name;  // the member's name in the code, for messages
  XmlForm xml_form;
  bool omit_empty;            // left out of the XML when it holds its zero value
  std::string_view xml_name;  // empty for kNone and kCharData
  std::string_view json_key;  // empty: not in JSON
  std::string_view default_text;
  const Type* type;
  void* (*access)(void* record);

  void* In(void* record) const { return access(record); }
  const void* In(const void* record) const { return access(const_cast<void*>(record)); }
};

// The field that holds the text of a record's own element, if any.
constexpr const Field* CharDataFieldOf(std::span<const Field> fields) {
  const Field* found = nullptr;
  for (const Field& f : fields) {
    if (f.xml_form == XmlForm::kCharData) found = &f;
  }
  return found;
}

struct Record {
  std::string_view name;
  std::span<const Field> fields;
  // Found once from the table, not for every element the reader reads.
  const Field* chardata = CharDataFieldOf(fields);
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
  static constexpr TextHooks Make() {
    if constexpr (text::TextEnum<T>) {
      return {&Unmarshal,
              &Marshal,
              &IsZero,
              text::kNamesOf<T>,
              text::kAliasesOf<T>,
              text::FallbackTextOf<T>()};
    } else {
      return {&Unmarshal, &Marshal, &IsZero};
    }
  }
  static constexpr TextHooks value = Make();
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
  // Makes room for n entries in all, in a new block that is marked for huge
  // pages before the entries move in (the largest lists of a large document
  // are the largest blocks a load touches).
  static void Grow(std::vector<T>& items, size_t n) {
    if (n <= items.capacity()) return;
    std::vector<T> bigger;
    bigger.reserve(n);
    platform::AdviseLargeBlock(bigger.data(), n * sizeof(T));
    bigger.insert(bigger.end(), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    items.swap(bigger);
  }
  // Makes room for more entries as std::vector would: only when they do not
  // fit, and then for at least twice as many as the list holds.
  static void GrowFor(std::vector<T>& items, size_t more) {
    if (items.size() + more > items.capacity()) {
      Grow(items, items.size() + std::max(items.size(), more));
    }
  }
  static void* Append(void* l) {
    GrowFor(static_cast<List<T>*>(l)->items, 1);
    return &static_cast<List<T>*>(l)->emplace_back();
  }
  static void Clear(void* l) {
    auto* list = static_cast<List<T>*>(l);
    list->items.clear();
    list->present = true;
  }
  static void MakeAbsent(void* l) { static_cast<List<T>*>(l)->make_absent(); }
  static void* Create() { return new List<T>; }
  static void Destroy(void* l) { delete static_cast<List<T>*>(l); }
  static void MoveAppend(void* to, void* from, size_t n) {
    if (n == 0) return;
    auto& dst = static_cast<List<T>*>(to)->items;
    auto& src = static_cast<List<T>*>(from)->items;
    static_cast<List<T>*>(to)->present = true;
    if (dst.empty() && n == src.size()) {
      dst.swap(src);  // all of it: no entry moves
      return;
    }
    GrowFor(dst, n);
    dst.insert(dst.end(), std::make_move_iterator(src.begin()),
               std::make_move_iterator(src.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  static void Reserve(void* l, size_t n) { Grow(static_cast<List<T>*>(l)->items, n); }
  static constexpr ListOps value{kTypeOf<T>,  sizeof(T), &Size,    &At,         &Append, &Clear,
                                 &MakeAbsent, &Create,   &Destroy, &MoveAppend, &Reserve};
};

template <class T>
struct TypeOfT<List<T>> {
  static constexpr Type value{Kind::kList, "list", nullptr, nullptr, &ListOpsOf<T>::value};
};

// ---- Building table rows.
//
// A row names its member once, by pointer, and its XML name once; the JSON
// key is the XML name unless the row says otherwise:
//
//   Elem<&FC::Copiers>("copiers")
//   Attr<&FC::ID>("id")
//   Elem<&OC::URUniqueID>("urUniqueID", {.json = "urUniqueId"})
//   Elem<&OC::DeprecatedRelayServers>("relayServer", {.json = kNoJson, .omit_empty = true})
//   Elem<&OC::LocalAnnPort>("localAnnouncePort", {.def = "21027"})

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

// The compiler spells the member pointer in the name of a function made for
// it: "... [M = &ns::Record::Member]" or "... [with auto M =
// &ns::Record::Member; ...]". The member's name is the last part of that
// pointer, so messages can name it without the row spelling it again.
template <auto Member>
consteval std::string_view SpelledMemberPointer() {
  return std::source_location::current().function_name();
}

consteval std::string_view LastNamePart(std::string_view spelled) {
  size_t start = spelled.find("= &");
  if (start == std::string_view::npos) return {};
  size_t end = spelled.find_first_of(";]", start);
  if (end == std::string_view::npos) return {};
  size_t colons = spelled.rfind("::", end);
  if (colons == std::string_view::npos || colons < start) return {};
  return spelled.substr(colons + 2, end - colons - 2);
}

// The name is copied out, so that only its own bytes end up in the program.
template <auto Member>
struct MemberName {
  static constexpr size_t kSize = LastNamePart(SpelledMemberPointer<Member>()).size();
  static_assert(kSize > 0, "the compiler spells member pointers in an unknown way");
  static consteval std::array<char, kSize> Copy() {
    std::array<char, kSize> chars{};
    std::string_view name = LastNamePart(SpelledMemberPointer<Member>());
    for (size_t i = 0; i < kSize; ++i) chars[i] = name[i];
    return chars;
  }
  static constexpr std::array<char, kSize> kChars = Copy();
  static constexpr std::string_view value{kChars.data(), kSize};
};

// The JSON key of a field that is only in the XML form.
inline constexpr std::string_view kNoJson{};

// What a row may say besides its member and XML name.
struct FieldOptions {
  // The JSON key: the XML name when not given, none for kNoJson.
  std::optional<std::string_view> json = std::nullopt;
  bool omit_empty = false;
  std::string_view def = {};  // the default text (see defaults.h)
};

template <auto Member>
constexpr Field Row(XmlForm form, std::string_view xml_name, const FieldOptions& options) {
  using Value = typename MemberTraits<decltype(Member)>::Value;
  return Field{.name = MemberName<Member>::value,
               .xml_form = form,
               .omit_empty = options.omit_empty,
               .xml_name = xml_name,
               .json_key = options.json.value_or(xml_name),
               .default_text = options.def,
               .type = kTypeOf<Value>,
               .access = &AccessMember<Member>};
}

// An attribute of the record's element.
template <auto Member>
constexpr Field Attr(std::string_view xml_name, const FieldOptions& options = {}) {
  return Row<Member>(XmlForm::kAttr, xml_name, options);
}

// A child element; for a list, one element per entry.
template <auto Member>
constexpr Field Elem(std::string_view xml_name, const FieldOptions& options = {}) {
  return Row<Member>(XmlForm::kElem, xml_name, options);
}

// The text of the record's own element. It has no XML name, so a JSON key is
// given or there is none.
template <auto Member>
constexpr Field CharData(const FieldOptions& options = {}) {
  return Row<Member>(XmlForm::kCharData, {}, options);
}

// The record's own element name, read into an XmlName; not in JSON.
template <auto Member>
constexpr Field Root(std::string_view xml_name) {
  return Row<Member>(XmlForm::kRoot, xml_name, {.json = kNoJson});
}

// A field of the JSON form only (its record's XML hooks may write it).
template <auto Member>
constexpr Field JsonOnly(std::string_view json_key) {
  return Row<Member>(XmlForm::kNone, {}, {.json = json_key});
}

}  // namespace qm::schema
