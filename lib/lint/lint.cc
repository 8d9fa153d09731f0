#include "lib/lint/lint.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/config/migrations.h"
#include "lib/lint/listener.h"
#include "lib/schema/budget.h"
#include "lib/schema/compare.h"
#include "lib/text/format.h"
#include "lib/text/position.h"

namespace qm::lint {

namespace {

using config::Configuration;

// The position that an error's message gives, where it gives one: JSON
// errors end in "(line L, column C)", XML syntax errors begin with
// "XML syntax error on line N:".
bool PlaceFromMessage(const std::string& msg, Finding& f) {
  auto number = [](std::string_view s, size_t& n) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() ? static_cast<size_t>(end - s.data()) : 0;
  };
  constexpr std::string_view kSyntax = "XML syntax error on line ";
  if (msg.starts_with(kSyntax)) {
    return number(std::string_view(msg).substr(kSyntax.size()), f.line) > 0;
  }
  const size_t open = msg.rfind(" (line ");
  if (open == std::string::npos || !msg.ends_with(")")) return false;
  std::string_view rest = std::string_view(msg).substr(open + 7);
  size_t line = 0, column = 0;
  const size_t a = number(rest, line);
  if (a == 0 || !rest.substr(a).starts_with(", column ")) return false;
  rest.remove_prefix(a + 9);
  const size_t b = number(rest, column);
  if (b == 0 || b + 1 != rest.size()) return false;
  f.line = line;
  f.column = column;
  return true;
}

// Where an error of the load's own (after decoding) stands: the folders it
// names.
void PlaceFolderError(const std::string& msg, const Listener& notes, std::vector<Finding>& out) {
  const auto& folders = notes.folders();
  if (msg == "folder has empty ID") {
    for (const Listener::Folder& f : folders) {
      if (f.id.empty()) {
        out.back().Place(f.at);
        return;
      }
    }
    return;
  }
  for (const Listener::Folder& f : folders) {
    if (f.id.empty() || !msg.starts_with(text::Format("folder %q: ", {f.id}))) continue;
    if (!msg.ends_with("folder has duplicate ID")) {
      out.back().Place(f.at);
      return;
    }
    // Both folders: the error at the second, a note at the first.
    const Listener::Folder* first = nullptr;
    for (const Listener::Folder& g : folders) {
      if (g.id != f.id) continue;
      if (first == nullptr) {
        first = &g;
        continue;
      }
      out.back().Place(g.at);
      out.push_back({Rule::kDoesNotLoad, Severity::kNote,
                     text::Format("the first folder with ID %q is here", {f.id})});
      out.back().Place(first->at);
      return;
    }
    return;
  }
}

// What the migrations from revision 0 change in the document: the document
// decoded over the defaults and migrated from 0, against the same taken as
// the current revision.
std::string ChangesFromZero(Configuration as_zero) {
  as_zero.Version = 0;
  Configuration as_current = as_zero;
  as_current.Version = config::kCurrentVersion;
  config::migrations().apply(as_zero);
  std::string out;
  schema::CompareValues(
      schema::kTypeOf<Configuration>, &as_current, &as_zero,
      [&](std::string_view place, std::string_view before, std::string_view after) {
        out.append(out.empty() ? "" : "; ").append(place).append(" ");
        out.append(before).append(" becomes ").append(after);
      });
  return out;
}

void VersionFindings(const Configuration* as_read, int64_t version, Listener& notes,
                     std::vector<Finding>& out) {
  // A deprecated setting is read only by the migrations from the revisions
  // that had it: in a document of the current revision it has no effect.
  for (Finding& f : out) {
    if (f.rule != Rule::kDeprecatedField) continue;
    if (version >= config::kCurrentVersion) {
      f.message += ", which loading a document of this revision ignores";
    } else {
      f.severity = Severity::kWarning;
      f.message += ": the migrations read it, and then it is dropped";
    }
  }
  const Where at = notes.version_at();
  if (at.at == Finding::kNowhere) {
    std::string msg =
        "no version: the document is read as revision 0 and migrated from there, "
        "which changes ";
    const std::string changes = as_read != nullptr ? ChangesFromZero(*as_read) : std::string();
    msg += changes.empty() ? "nothing in this document" : changes;
    // At the first element, where the version belongs.
    out.push_back({Rule::kMissingVersion, Severity::kError, std::move(msg)});
    out.back().Place(notes.root_at());
    return;
  }
  if (version > config::kCurrentVersion) {
    out.push_back(
        Finding::Made(Rule::kNewerVersion, Severity::kWarning,
                      text::Format("version %d is newer than %d, the revision this program knows",
                                   {version, config::kCurrentVersion}),
                      at));
    bool unknown = false;
    for (Finding& f : out) {
      if (f.rule == Rule::kUnknownElement || f.rule == Rule::kUnknownAttribute ||
          f.rule == Rule::kUnknownKey) {
        f.severity = Severity::kWarning;
        unknown = true;
      }
    }
    if (unknown) {
      out.push_back(
          Finding::Made(Rule::kNewerVersion, Severity::kNote,
                        text::Format("unknown names are warnings here, as they may be settings of "
                                     "revision %d",
                                     {version}),
                        at));
    }
    return;
  }
  if (version < config::kCurrentVersion) {
    std::string steps;
    for (const config::migration& m : config::migrations().stepsAfter(version)) {
      if (m.convert == nullptr) continue;
      steps.append(steps.empty() ? "" : ", ").append(std::to_string(m.targetVersion));
    }
    std::string msg =
        text::Format("revision %d: loading migrates it to %d", {version, config::kCurrentVersion});
    if (!steps.empty()) msg += ", with the steps to revisions " + steps;
    out.push_back(Finding::Made(Rule::kOlderVersion, Severity::kNote, std::move(msg), at));
  }
}

// What the load changed in the document as decoded, as notes: records of
// lists are matched by their key (a device's ID, a folder's), the rest
// compared field by field.
class Explainer {
 public:
  Explainer(const Listener& notes, std::vector<Finding>& out) : notes_(notes), out_(out) {
    // The records inside each record, found once: a large document has
    // tens of thousands of folders, each asked for its devices.
    const auto& inst = notes_.instances();
    children_.resize(inst.size() + 1);
    for (size_t i = 0; i < inst.size(); ++i) {
      children_[inst[i].parent == ~size_t{0} ? inst.size() : inst[i].parent].push_back(i);
    }
  }

  void Explain(const Configuration& decoded, const Configuration& loaded) {
    const auto& inst = notes_.instances();
    const size_t root = inst.empty() ? ~size_t{0} : 0;
    // The singletons: options, gui, ldap.
    Singleton(config::OptionsConfiguration::kRecord, "options", decoded.Options, loaded.Options);
    Singleton(config::GUIConfiguration::kRecord, "gui", decoded.GUI, loaded.GUI);
    Singleton(config::LDAPConfiguration::kRecord, "ldap", decoded.LDAP, loaded.LDAP);
    if (decoded.GUI.APIKey.empty() && !loaded.GUI.APIKey.empty()) {
      Note(FirstOf(config::GUIConfiguration::kRecord, root),
           "the GUI has no API key: loading generates a new one, a different one every time");
    }
    // Devices, by ID.
    std::unordered_map<protocol::DeviceID, const config::DeviceConfiguration*> loaded_devices;
    for (const config::DeviceConfiguration& l : loaded.Devices) loaded_devices[l.DeviceID] = &l;
    std::unordered_set<protocol::DeviceID> decoded_devices;
    std::vector<size_t> device_places = Of(config::DeviceConfiguration::kRecord, root);
    for (size_t i = 0; i < decoded.Devices.size(); ++i) {
      const config::DeviceConfiguration& d = decoded.Devices[i];
      const Where at = i < device_places.size() ? inst[device_places[i]].at : Root();
      const auto found = loaded_devices.find(d.DeviceID);
      const config::DeviceConfiguration* kept =
          found == loaded_devices.end() ? nullptr : found->second;
      const bool repeat = !decoded_devices.insert(d.DeviceID).second;
      if (repeat) {
        Note(at,
             text::Format("device %s is given again: loading keeps the first and drops this one",
                          {d.DeviceID.String()}));
      } else if (kept == nullptr) {
        Note(at, "a device without an ID: loading drops it");
      } else if (i < device_places.size()) {
        Values(schema::kTypeOf<config::DeviceConfiguration>, &d, kept, device_places[i], "device");
      }
    }
    for (const config::DeviceConfiguration& l : loaded.Devices) {
      if (!decoded_devices.contains(l.DeviceID)) {
        Note(Root(), text::Format("loading adds device %s, the local device, to the device list",
                                  {l.DeviceID.String()}));
      }
    }
    // Folders, by ID.
    std::unordered_map<std::string_view, const config::FolderConfiguration*> loaded_folders;
    for (const config::FolderConfiguration& l : loaded.Folders) loaded_folders[l.ID] = &l;
    std::vector<size_t> folder_places = Of(config::FolderConfiguration::kRecord, root);
    for (size_t i = 0; i < decoded.Folders.size() && i < folder_places.size(); ++i) {
      const config::FolderConfiguration& f = decoded.Folders[i];
      const auto found = loaded_folders.find(f.ID);
      if (found == loaded_folders.end()) continue;
      const config::FolderConfiguration* kept = found->second;
      Values(schema::kTypeOf<config::FolderConfiguration>, &f, kept, folder_places[i], "folder");
      FolderDevices(f, *kept, folder_places[i]);
    }
    if (decoded.Version < 23 && !loaded.Folders.empty()) {
      Note(Root(),
           "the revision-23 step turns each folder's marker into a directory where it is a file "
           "(lint does not look)");
    }
  }

 private:
  Where Root() const { return notes_.instances().empty() ? Where{0} : notes_.instances()[0].at; }

  void Note(const Where& at, std::string message) {
    out_.push_back({Rule::kLoadChanges, Severity::kNote, std::move(message)});
    out_.back().Place(at);
  }

  // The records of that table right inside the record instance parent.
  std::vector<size_t> Of(const schema::Record& record, size_t parent) const {
    std::vector<size_t> found;
    const auto& inst = notes_.instances();
    if (parent == ~size_t{0} || parent >= inst.size()) return found;
    for (size_t i : children_[parent]) {
      if (inst[i].record == &record) found.push_back(i);
    }
    return found;
  }
  Where FirstOf(const schema::Record& record, size_t parent) const {
    std::vector<size_t> found = Of(record, parent);
    return found.empty() ? Root() : notes_.instances()[found.front()].at;
  }

  template <class R>
  void Singleton(const schema::Record& record, std::string_view name, const R& before,
                 const R& after) {
    std::vector<size_t> found = Of(record, 0);
    Values(schema::kTypeOf<R>, &before, &after, found.empty() ? ~size_t{0} : found.front(), name);
  }

  // The values that the load set otherwise, at their names.
  void Values(const schema::Type* type, const void* before, const void* after, size_t instance,
              std::string_view what) {
    schema::CompareValues(
        type, before, after,
        [&](std::string_view place, std::string_view was, std::string_view is) {
          const std::string_view name = place.substr(0, place.find_first_of("/["));
          // A new API key has its own note, and its value differs every time.
          if (type == schema::kTypeOf<config::GUIConfiguration> && name == ApiKeyName()) return;
          const Where at = instance == ~size_t{0} ? Root() : notes_.PlaceOf(instance, name);
          if (was == "(none)") {
            Note(at, text::Format("loading adds %s/%s %s: the default of what the document "
                                  "leaves out, or a migration's",
                                  {what, place, is}));
          } else if (is == "(none)") {
            Note(at, text::Format("loading drops %s/%s %s", {what, place, was}));
          } else {
            Note(at, text::Format("loading sets %s/%s to %s (it was %s): values out of range "
                                  "are reset, and migrations change what older revisions wrote",
                                  {what, place, is, was}));
          }
        },
        false);
  }

  void FolderDevices(const config::FolderConfiguration& before,
                     const config::FolderConfiguration& after, size_t instance) {
    std::vector<size_t> places = Of(config::FolderDeviceConfiguration::kRecord, instance);
    const auto& inst = notes_.instances();
    std::unordered_set<protocol::DeviceID> kept, had;
    for (const auto& d : after.Devices) kept.insert(d.DeviceID);
    for (size_t i = 0; i < before.Devices.size(); ++i) {
      const protocol::DeviceID& id = before.Devices[i].DeviceID;
      const Where at = i < places.size() ? inst[places[i]].at : inst[instance].at;
      if (!had.insert(id).second) {
        Note(at, text::Format("folder %q shares with device %s again: loading drops the repeat",
                              {before.ID, id.String()}));
      } else if (!kept.contains(id)) {
        Note(at, text::Format("folder %q shares with device %s, which the device list does not "
                              "have: loading drops it from the folder",
                              {before.ID, id.String()}));
      }
    }
    for (const auto& d : after.Devices) {
      if (!had.contains(d.DeviceID)) {
        Note(inst[instance].at,
             text::Format("loading shares folder %q with device %s: every folder is shared with "
                          "the local device",
                          {before.ID, d.DeviceID.String()}));
      }
    }
  }

  static std::string_view ApiKeyName() {
    for (const schema::Field& f : config::GUIConfiguration::kRecord.fields) {
      if (f.name == "APIKey") return f.xml_name;
    }
    return {};
  }

  const Listener& notes_;
  std::vector<Finding>& out_;
  std::vector<std::vector<size_t>> children_;  // per record read; the last: the first's
};

}  // namespace

std::vector<Finding> Lint(platform::Input& input, const Options& options) {
  const bool json = options.format == config::Format::kJSON;
  const bool explain = options.explain && options.validate;
  Listener notes(json, explain);
  std::vector<Finding>& out = notes.findings();
  if (json) {
    // Read whole, as the load reads it, and given back as the walk passes
    // it: what the notes tell is placed as they come.
    if (Error err = input.ReadWhole()) {
      out.push_back({Rule::kDoesNotLoad, Severity::kError, err.message()});
      return std::move(out);
    }
    notes.PlaceAsItGoes(input.view());
  }
  // Decoded as qmcfg decodes it, over the defaults (which decide no error of
  // the decoding, and give what the document means for the migrations), and
  // loaded on when validating.
  Configuration cfg = config::LoadStart();
  schema::EntryBudget left = schema::EntryBudget::Exactly(0);
  schema::EntryBudget* keep = options.validate ? &left : nullptr;
  Error err = config::Decode(input, options.format, cfg, keep, &notes);
  const bool decoded = !err;
  const int64_t version = cfg.Version;
  std::optional<Configuration> as_read;
  if (decoded && (explain || notes.version_at().at == Finding::kNowhere)) as_read = cfg;
  if (decoded && options.validate) err = config::LoadFinish(cfg, *options.validate, left);
  if (err) {
    const std::string& msg = err.message();
    out.push_back({Rule::kDoesNotLoad, Severity::kError, msg});
    if (!PlaceFromMessage(msg, out.back())) {
      if (!decoded) {
        // A value's own error ends the walk at that value.
        if (msg != "EOF" && !msg.starts_with("document too large")) {
          out.back().Place(notes.LastTextAt());
        }
      } else {
        PlaceFolderError(msg, notes, out);
      }
    }
    return (Locate(input, out), std::move(out));
  }
  VersionFindings(as_read ? &*as_read : nullptr, version, notes, out);
  if (explain) Explainer(notes, out).Explain(*as_read, cfg);
  Locate(input, out);
  return std::move(out);
}

std::vector<Finding> LintText(std::string_view text, const Options& options) {
  platform::Input input{std::string(text)};
  return Lint(input, options);
}

namespace {

// Lines and columns of the findings' offsets, from the text's pieces in
// order: a column is counted on from the last offset on the same line, so
// that many findings on one long line (a JSON text on one line) cost one
// pass too. A UTF-8 sequence cut at a piece's end is counted with the next.
class Locator {
 public:
  explicit Locator(std::vector<Finding>& findings) : findings_(findings) {
    for (size_t i = 0; i < findings.size(); ++i) {
      // Those placed already (as the notes came) keep their place.
      if (findings[i].at != Finding::kNowhere && findings[i].line == 0) order_.push_back(i);
    }
    std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      return findings[a].at != findings[b].at ? findings[a].at < findings[b].at : a < b;
    });
  }

  bool done() const { return next_ == order_.size(); }

  // The next piece of the text: the bytes held back from the last piece
  // are its start.
  void Piece(std::string_view piece, bool last) {
    std::string_view in = piece;
    const uint64_t offset = read_ - held_.size();
    read_ += piece.size();
    if (!held_.empty()) {
      held_.append(piece);
      in = held_;
    }
    size_t passed = 0;  // of in
    for (; next_ < order_.size(); ++next_) {
      Finding& f = findings_[order_[next_]];
      const uint64_t at = f.at;
      if (at > offset + in.size() || (at == offset + in.size() && !last)) break;
      Count(in.substr(passed, static_cast<size_t>(at - offset) - passed));
      passed = static_cast<size_t>(at - offset);
      f.line = here_.line;
      f.column = here_.column;
    }
    std::string_view rest = in.substr(passed);
    // Counted up to the last character that is surely whole.
    size_t whole = rest.size();
    if (!last) {
      for (size_t back = 0; back < 3 && back < rest.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(rest[rest.size() - 1 - back]);
        if ((c & 0xC0) != 0x80) {
          if (c >= 0xC0) whole = rest.size() - 1 - back;
          break;
        }
      }
    }
    Count(rest.substr(0, whole));
    std::string keep(rest.substr(whole));
    held_ = std::move(keep);
  }

  // Those past the end of the text stand at its end.
  void End() {
    for (; next_ < order_.size(); ++next_) {
      findings_[order_[next_]].line = here_.line;
      findings_[order_[next_]].column = here_.column;
    }
  }

 private:
  // Only the line and column of here_ count: its offset is the locator's
  // own (read_, and what it holds back).
  void Count(std::string_view s) { MoveOn(here_, s); }

  std::vector<Finding>& findings_;
  std::vector<size_t> order_;
  size_t next_ = 0;
  Where here_{0, 1, 1};
  uint64_t read_ = 0;  // the text's bytes given so far
  std::string held_;
};

// By place; those without one (line 0) first; the order they came in among
// equals.
void Order(std::vector<Finding>& findings) {
  std::vector<size_t> order;
  for (size_t i = 0; i < findings.size(); ++i) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Finding& x = findings[a];
    const Finding& y = findings[b];
    if (x.line != y.line) return x.line < y.line;
    if (x.column != y.column) return x.column < y.column;
    return a < b;
  });
  std::vector<Finding> sorted;
  sorted.reserve(findings.size());
  for (size_t i : order) sorted.push_back(std::move(findings[i]));
  findings = std::move(sorted);
}

}  // namespace

void Locate(std::string_view text, std::vector<Finding>& findings) {
  Locator locator(findings);
  locator.Piece(text, true);
  locator.End();
  Order(findings);
}

void Locate(const platform::Input& input, std::vector<Finding>& findings) {
  if (input.whole()) return Locate(input.view(), findings);
  Locator locator(findings);
  std::string buf(1 << 20, '\0');
  for (uint64_t offset = 0; !locator.done();) {
    Result<size_t> got = input.Read(buf.data(), buf.size(), offset);
    if (got.error || got.value == 0) break;
    locator.Piece(std::string_view(buf.data(), got.value), false);
    offset += got.value;
  }
  locator.Piece({}, true);
  locator.End();
  Order(findings);
}

}  // namespace qm::lint
