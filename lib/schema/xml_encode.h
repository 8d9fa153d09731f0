#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "lib/schema/schema.h"
#include "lib/util/error.h"

namespace qm::schema {

// Where encoded bytes go.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Error Write(std::string_view data) = 0;
};

// Writes records as canonical XML by their field tables: attributes in table
// order on one start tag, then child elements in table order, each start tag
// on its own line indented by four spaces per level; an end tag gets its own
// line only when its element holds child elements. Elements are never
// self-closing. Output goes through one fixed buffer; after the first write
// error nothing more is written.
class XmlEncoder {
 public:
  explicit XmlEncoder(Writer& writer) : writer_(writer), buf_(kBufferSize, '\0') {}

  // Encodes value as an element with the given name at the current level.
  void EncodeElement(const Type* type, const void* value, std::string_view name);

  // Writes out what is buffered; returns the first write error.
  Error Flush();

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void EncodeRecord(const Record& record, const void* value, std::string_view name);
  void StartTag(std::string_view name);
  void EndTag(std::string_view name, bool had_children);
  void NewLine();  // a line feed and the current level's indentation
  void Scalar(const Type* type, const void* value);  // escaped value text
  // Most pieces are a few bytes long: copying them into the fixed buffer
  // inline saves a call and the string's bookkeeping per piece.
  void Raw(std::string_view s) {
    if (s.size() <= kBufferSize - used_) {
      std::memcpy(buf_.data() + used_, s.data(), s.size());
      used_ += s.size();
      return;
    }
    RawSlow(s);
  }
  void RawSlow(std::string_view s);
  void Escaped(std::string_view s);

  Writer& writer_;
  std::string buf_;  // kBufferSize bytes, the first used_ of them taken
  size_t used_ = 0;
  std::string scratch_;
  Error error_;
  size_t level_ = 0;
  bool first_ = true;
};

// Writes the document held by value (a record whose table names the root
// element with an XmlForm::kRoot field), then one line feed.
Error WriteXmlDocument(Writer& writer, const Type* type, const void* value);

// True when the value counts as empty for the omit-when-empty mark.
bool IsEmptyValue(const Type* type, const void* value);

}  // namespace qm::schema
