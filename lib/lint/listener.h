#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lint/finding.h"
#include "lib/schema/read_notes.h"
#include "lib/schema/schema.h"

namespace qm::lint {

// Turns what the walk tells (schema::ReadNotes) into findings: unknown and
// repeated names, keys matched only without regard to case, deprecated
// settings, texts that read as an enumeration's fallback, Size units read
// otherwise than written, and what follows the first element. It also keeps
// where things stand, for the findings that come after the walk: the
// version, the last value read, and each folder with its ID.
class Listener final : public schema::ReadNotes {
 public:
  explicit Listener(bool json) : json_(json) {}

  void Begin(const schema::Record& record, uint64_t at) override;
  void End() override;
  void Name(const schema::Field* field, schema::NameForm form, std::string_view name,
            uint64_t at) override;
  void Text(const schema::Type* type, std::string_view text, uint64_t at) override;
  void AfterRoot(uint64_t at) override;
  void NotWellFormed(uint64_t at, std::string_view what) override;

  std::vector<Finding>& findings() { return findings_; }

  // Where the document's first element (or object) begins.
  uint64_t root_at() const { return root_at_; }
  // Where the document's version is given; kNowhere without one.
  uint64_t version_at() const { return version_at_; }
  // Where the last value read stands: where a value's own error is.
  uint64_t last_text_at() const { return last_text_at_; }

  struct Folder {
    uint64_t at;     // its element or object
    std::string id;  // as given; empty without one
  };
  const std::vector<Folder>& folders() const { return folders_; }

 private:
  struct Open {
    const schema::Record* record;
    std::string name;  // as messages name it: "<folder>", "\"folders\""
    size_t seen;       // where its counts of names begin in seen_
  };

  void Add(Rule rule, uint64_t at, std::string message);
  void Unknown(const Open& open, schema::NameForm form, std::string_view name, uint64_t at);
  void Repeated(const Open& open, const schema::Field& field, schema::NameForm form,
                std::string_view name, uint64_t at);
  // How a message names a name of that form.
  std::string Quoted(schema::NameForm form, std::string_view name) const;

  bool json_;
  std::vector<Finding> findings_;
  std::vector<Open> open_;
  std::vector<uint8_t> seen_;  // per open record, per field: given once, or more
  // The field whose text comes next, and where its name stands.
  const schema::Field* pending_ = nullptr;
  uint64_t pending_at_ = Finding::kNowhere;
  std::string last_name_;  // the name that the next record begins under
  uint64_t root_at_ = Finding::kNowhere;
  uint64_t version_at_ = Finding::kNowhere;
  uint64_t last_text_at_ = Finding::kNowhere;
  bool folder_id_next_ = false;
  std::vector<Folder> folders_;
};

}  // namespace qm::lint
