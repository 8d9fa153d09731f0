#pragma once

#include <concepts>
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

// Collects what is written, in memory (which cannot fail).
class StringWriter final : public Writer {
 public:
  Error Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

// Writes records as canonical XML by their field tables: attributes in table
// order on one start tag, then child elements in table order, each start tag
// on its own line indented by four spaces per level; an end tag gets its own
// line only when its element holds child elements. Elements are never
// self-closing. Output goes through one fixed buffer; after the first write
// error nothing more is written.
class XmlEncoder {
 public:
  explicit XmlEncoder(Writer& writer) : writer_(writer), buf_(kBufferSize + kSlack, '\0') {}

  // Encodes value as an element with the given name at the current level.
  void EncodeElement(const Type* type, const void* value, std::string_view name);

  // Writes out what is buffered; returns the first write error.
  Error Flush();

 private:
  // Each flush hands the writer one chunk of about this size. Chunks larger
  // than the stdout buffer (platform::Stdout) go out directly instead of
  // being copied into it.
  static constexpr size_t kBufferSize = 256 * 1024;
  // Bytes past kBufferSize that are never written out: the escaping reads
  // whole blocks of sixteen bytes past the end of a text copied in.
  static constexpr size_t kSlack = 16;

  void EncodeRecord(const Record& record, const void* value, std::string_view name);
  // The entries of a list, each an element of that name. A long list is
  // written in blocks, shared out in turn between this encoder and helpers on
  // threads of their own (one per processor, up to four encoders in all),
  // which encode theirs ahead into memory.
  void EncodeList(const ListOps& ops, const void* list, std::string_view name);
  void EncodeEntries(const ListOps& ops, const void* list, std::string_view name, size_t from,
                     size_t to);
  // "<name" on a line of its own (but for the root), and ">" when close.
  void StartTag(std::string_view name, bool close);
  void EndTag(std::string_view name, bool had_children);
  void NewLine();  // a line feed and the current level's indentation
  // The bytes of NewLine as one piece to put before a tag, or (for a level
  // deeper than that reaches) NewLine written and nothing returned.
  std::string_view LineStart();
  // Appends the pieces after one check for room for all of them; each goes
  // through Raw only when the buffer is about to fill.
  template <class... Views>
    requires(std::same_as<Views, std::string_view> && ...)
  void Put(Views... pieces) {
    const size_t n = (pieces.size() + ...);
    if (n > kBufferSize - used_) {
      (Raw(pieces), ...);
      return;
    }
    char* p = buf_.data() + used_;
    ((CopyBytes(p, pieces.data(), pieces.size()), p += pieces.size()), ...);
    used_ += n;
  }
  void Scalar(const Type* type, const void* value);  // escaped value text
  // Most pieces are a few bytes long: copying them into the fixed buffer
  // inline saves a call and the string's bookkeeping per piece.
  void Raw(std::string_view s) {
    if (s.size() <= kBufferSize - used_) {
      CopyBytes(buf_.data() + used_, s.data(), s.size());
      used_ += s.size();
      return;
    }
    RawSlow(s);
  }
  // Pieces of up to 32 bytes (names, indentation, short values) are copied
  // as two fixed-size moves from the start and to the end of the piece,
  // which overlap when it is shorter than both: that costs a few
  // instructions where a call to memcpy and its dispatch on the size cost
  // several times as many. Only bytes of the piece are read.
  static void CopyBytes(char* dst, const char* src, size_t n) {
    if (n > 32) {
      std::memcpy(dst, src, n);
    } else if (n >= 16) {
      CopyPair<16>(dst, src, n);
    } else if (n >= 8) {
      CopyPair<8>(dst, src, n);
    } else if (n >= 4) {
      CopyPair<4>(dst, src, n);
    } else if (n > 0) {
      dst[0] = src[0];
      dst[n / 2] = src[n / 2];
      dst[n - 1] = src[n - 1];
    }
  }
  // Copies n bytes, K <= n <= 2K: the first K and the last K.
  template <size_t K>
  static void CopyPair(char* dst, const char* src, size_t n) {
    char head[K];
    char tail[K];
    std::memcpy(head, src, K);
    std::memcpy(tail, src + n - K, K);
    std::memcpy(dst, head, K);
    std::memcpy(dst + n - K, tail, K);
  }
  void RawSlow(std::string_view s);
  void Escaped(std::string_view s);
  // The slow part of Escaped, apart so that the usual case stays small.
  void EscapedRest(std::string_view s);

  Writer& writer_;
  std::string buf_;  // kBufferSize + kSlack bytes, the first used_ of them taken
  size_t used_ = 0;
  std::string scratch_;
  Error error_;
  size_t level_ = 0;
  bool first_ = true;
  bool split_ = true;  // long lists may be split over threads
};

// Writes the document held by value (a record whose table names the root
// element with an XmlForm::kRoot field), then one line feed.
Error WriteXmlDocument(Writer& writer, const Type* type, const void* value);

// True when the value counts as empty for the omit-when-empty mark.
bool IsEmptyValue(const Type* type, const void* value);

}  // namespace qm::schema
