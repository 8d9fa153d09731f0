// The road from the input to the document: opening it, looking at the head
// of a text read whole, decoding as fits the input, and the check that the
// file did not change while it was read.

#include <algorithm>
#include <cstring>

#include "lib/config/config.h"
#include "lib/platform/input.h"
#include "lib/platform/memory.h"
#include "lib/schema/json_decode.h"
#include "lib/schema/xml_ahead.h"
#include "lib/text/json.h"
#include "lib/text/xml_tokenizer.h"

namespace qm::config {

namespace {

// Hands a file to the XML reader piece by piece, and to its readers ahead
// each from its own offset.
class InputSource final : public text::xml::Source {
 public:
  explicit InputSource(const platform::Input& input) : input_(input) {}
  Result<size_t> Read(char* buf, size_t n, uint64_t offset) override {
    return input_.Read(buf, n, offset);
  }

 private:
  const platform::Input& input_;
};

// The head of a document as a source of its own, which notes whether the
// decoder asked for more than the head.
class HeadSource final : public text::xml::Source {
 public:
  explicit HeadSource(std::string_view head) : head_(head) {}
  Result<size_t> Read(char* buf, size_t n, uint64_t offset) override {
    if (offset >= head_.size()) {
      asked_past_ = true;
      return {0, {}};
    }
    n = std::min(n, head_.size() - static_cast<size_t>(offset));
    std::memcpy(buf, head_.data() + offset, n);
    return {n, {}};
  }
  bool asked_past() const { return asked_past_; }

 private:
  std::string_view head_;
  bool asked_past_ = false;
};

platform::HeadCheck HeadCheckOf(Format format) {
  return format == Format::kJSON ? platform::HeadCheck(text::json::HeadError)
                                 : platform::HeadCheck(XMLHeadError);
}

}  // namespace

Error XMLHeadError(std::string_view head) {
  // The decoder reads from the start and never looks back: an error it
  // finds before it comes to the end of the head is the document's error
  // too. One found after may be only the end of the head, and a refusal of
  // the head's budget says nothing of the larger one that the whole
  // document has.
  HeadSource source(head);
  Configuration cfg;
  Error err = schema::DecodeXmlDocument(source, head.size(), schema::kTypeOf<Configuration>, &cfg);
  if (!err || source.asked_past() || err.message().starts_with("document too large")) return {};
  return err;
}

Result<platform::Input> OpenDocument(const std::string* path, Format format, bool look_at_head) {
  const platform::HeadCheck check = HeadCheckOf(format);
  const platform::HeadCheck* look = look_at_head ? &check : nullptr;
  return path != nullptr ? platform::ReadInputFile(*path, look) : platform::ReadInputStdin(look);
}

Error Decode(platform::Input& input, Format format, Configuration& cfg, schema::EntryBudget* left,
             schema::ReadNotes* notes) {
  if (format == Format::kJSON) {
    // Checked whole before anything is stored: read whole first.
    const platform::HeadCheck check = HeadCheckOf(format);
    if (Error read_err = input.ReadWhole(&check)) return read_err;
  }
  platform::PrepareHeap(input.size());
  Error err;
  if (format == Format::kJSON) {
    // The text is not read again after the decode, so the walk may give its
    // memory back as it passes it.
    err = schema::DecodeJson(input.view(), schema::kTypeOf<Configuration>, &cfg,
                             schema::EntryBudget(input.size()), true, left, notes);
  } else if (input.whole()) {
    err = DecodeXML(input.view(), cfg, left, notes);
  } else {
    InputSource source(input);
    err = schema::DecodeXmlDocument(source, input.size(), schema::kTypeOf<Configuration>, &cfg,
                                    left, notes == nullptr, notes);
  }
  // A text that changed while it was read says so instead of whatever its
  // parse made of it.
  if (Error changed = input.Check()) return changed;
  return err;
}

}  // namespace qm::config
