#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lint/finding.h"
#include "lib/schema/read_notes.h"
#include "lib/schema/schema.h"
#include "lib/text/position.h"

namespace qm::lint {

// Turns what the walk tells (schema::ReadNotes) into findings: unknown and
// repeated names, keys matched only without regard to case, deprecated
// settings, texts that read as an enumeration's fallback, Size units read
// otherwise than written, and what follows the first element. It also keeps
// where things stand, for the findings that come after the walk: the
// version, the last value read, and each folder with its ID.
class Listener final : public schema::ReadNotes {
 public:
  // With keep_places, every record read and every name of it is kept with
  // where it stands (see instances and PlaceOf), for telling what the load
  // changes.
  Listener(bool json, bool keep_places) : json_(json), keep_places_(keep_places) {}

  // Places everything at once, in text, as the notes come (they come in
  // the order of their offsets): for a reader that gives the text it has
  // passed back to the system (TextNeededFrom), so that nothing has to be
  // placed from the text afterwards.
  void PlaceAsItGoes(std::string_view text) { text_ = text; }
  uint64_t TextNeededFrom() const override { return text_.data() != nullptr ? cursor_.at : 0; }

  void Begin(const schema::Record& record, uint64_t at) override;
  void End() override;
  void Name(const schema::Field* field, schema::NameForm form, std::string_view name,
            uint64_t at) override;
  void Text(const schema::Type* type, std::string_view text, uint64_t at) override;
  void AfterRoot(uint64_t at) override;
  void NotWellFormed(uint64_t at, std::string_view what) override;
  void Ignored(uint64_t at, std::string_view what) override;

  std::vector<Finding>& findings() { return findings_; }

  // Where the document's first element (or object) begins.
  const Where& root_at() const { return root_at_; }
  // Where the document's version is given; at kNowhere without one.
  const Where& version_at() const { return version_at_; }
  // Where the last value read stands: where a value's own error is. Placed
  // now, so only after the walk.
  Where LastTextAt() { return At(last_text_at_); }

  struct Folder {
    Where at;        // its element or object
    std::string id;  // as given; empty without one
  };
  const std::vector<Folder>& folders() const { return folders_; }

  // With keep_places: each record read, in document order, with the text
  // of its first field (a folder's or device's ID), and the record it is in.
  struct Instance {
    const schema::Record* record;
    Where at;
    std::string key;
    size_t parent;  // the index of the record it is in; ~0 for the first
  };
  const std::vector<Instance>& instances() const { return instances_; }
  // Where the name of the record's field of that XML name (or JSON key)
  // stands, or the record's own place without one.
  Where PlaceOf(size_t instance, std::string_view name) const;

 private:
  struct Open {
    const schema::Record* record;
    std::string name;  // as messages name it: "<folder>", "\"folders\""
    size_t seen;       // where its counts of names begin in seen_
  };

  void Add(Rule rule, uint64_t at, std::string message);
  // at, placed when placing as it goes (at on from the last one placed).
  Where At(uint64_t at);
  void Unknown(const Open& open, schema::NameForm form, std::string_view name, uint64_t at);
  void Repeated(const Open& open, const schema::Field& field, schema::NameForm form,
                std::string_view name, uint64_t at);
  // How a message names a name of that form.
  std::string Quoted(schema::NameForm form, std::string_view name) const;

  bool json_;
  bool keep_places_;
  std::vector<Finding> findings_;
  struct NamePlace {
    size_t instance;
    const schema::Field* field;
    Where at;
  };
  std::vector<Instance> instances_;
  std::vector<NamePlace> places_;
  mutable std::vector<size_t> places_by_instance_;  // PlaceOf's order of places_
  std::vector<size_t> open_instances_;
  bool key_next_ = false;
  std::vector<Open> open_;
  std::vector<uint8_t> seen_;  // per open record, per field: given once, or more
  // The field whose text comes next, and where its name stands.
  const schema::Field* pending_ = nullptr;
  uint64_t pending_at_ = Finding::kNowhere;
  std::string last_name_;  // the name that the next record begins under
  Where root_at_;
  Where version_at_;
  uint64_t last_text_at_ = Finding::kNowhere;
  // Placing as it goes: the text, and the last place counted in it.
  std::string_view text_;
  Where cursor_{0, 1, 1};
  bool folder_id_next_ = false;
  std::vector<Folder> folders_;
};

}  // namespace qm::lint
