/*
 * Turns the events of a document being read into lint findings, and notes where records and names
 * stand. Begin and End keep a stack of open records; Name checks a name against the record on top,
 * and Text judges the value that follows. Name has to come before the Begin or Text it belongs to,
 * since it leaves behind the name that a nested record is called by and the field that the value
 * is for. Findings get their place from one cursor over the text that only moves forward.
 */
#include "lib/lint/listener.h"

#include <algorithm>
#include <utility>

#include "lib/config/config.h"
#include "lib/config/size.h"
#include "lib/lint/nearest.h"
#include "lib/text/format.h"

namespace qm::lint {

using schema::Field;
using schema::NameForm;
using schema::XmlForm;

namespace {

// A root field matches neither the element nor the attribute form, so it is not offered as a
// suggestion inside a record.
bool Takes(const Field& f, NameForm form) {
  switch (form) {
    case NameForm::kElement:
      return f.xml_form == XmlForm::kElem;
    case NameForm::kAttribute:
      return f.xml_form == XmlForm::kAttr;
    case NameForm::kKey:
      return !f.json_key.empty();
  }
  return false;
}

std::string_view NameOf(const Field& f, NameForm form) {
  return form == NameForm::kKey ? f.json_key : f.xml_name;
}

std::string Listed(std::span<const std::string_view> texts) {
  std::string out;
  for (std::string_view t : texts) {
    if (!out.empty()) out += ", ";
    out += text::Format("%q", {t});
  }
  return out;
}

}  // namespace

// Counts only the text between the cursor and the offset, so offsets asked for in rising order
// cost one pass in all. An offset behind the cursor, past the end or without a text comes back
// with line and column 0 and leaves the cursor where it was.
Where Listener::At(uint64_t at) {
  if (text_.data() == nullptr || at == Finding::kNowhere || at < cursor_.at || at > text_.size()) {
    return {at, 0, 0};
  }
  MoveOn(cursor_, text_.substr(cursor_.at, at - cursor_.at));
  return cursor_;
}

void Listener::Add(Rule rule, uint64_t at, std::string message) {
  Finding f{rule, InfoOf(rule).severity, std::move(message)};
  f.Place(At(at));
  findings_.push_back(std::move(f));
}

std::string Listener::Quoted(NameForm form, std::string_view name) const {
  std::string out;
  if (form == NameForm::kKey) return text::Format("%q", {name});
  if (form == NameForm::kElement) out.push_back('<');
  out.append(name);
  if (form == NameForm::kElement) out.push_back('>');
  return out;
}

// A nested record takes its name from last_name_, the last known name passed to Name. The root has
// no such name: XML takes it from the record's kRoot field, JSON uses a fixed phrase.
void Listener::Begin(const schema::Record& record, uint64_t at) {
  std::string name;
  const Where where = At(at);
  if (open_.empty()) {
    root_at_ = where;
    if (json_) {
      name = "the top-level object";
    } else {
      for (const Field& f : record.fields) {
        if (f.xml_form == XmlForm::kRoot) name = Quoted(NameForm::kElement, f.xml_name);
      }
    }
  } else {
    name = Quoted(json_ ? NameForm::kKey : NameForm::kElement, last_name_);
  }
  // The counters of all open records lie end to end in seen_, and each record keeps the index of
  // its first. If the root has 3 fields it holds 0 to 2, and a child opened in it starts at 3.
  open_.push_back({&record, std::move(name), seen_.size()});
  seen_.resize(seen_.size() + record.fields.size(), 0);
  pending_ = nullptr;
  if (&record == &config::FolderConfiguration::kRecord) folders_.push_back({where, {}});
  if (keep_places_) {
    // The largest size_t stands for no parent, since 0 is the index of a real instance.
    const size_t parent = open_instances_.empty() ? ~size_t{0} : open_instances_.back();
    open_instances_.push_back(instances_.size());
    instances_.push_back({&record, where, {}, parent});
  }
}

// Gives the place where the name, in its XML or JSON spelling, first stands in that instance, or
// the instance's own beginning if it was not given there. The index is rebuilt only when its size
// differs from that of places_, so a change that keeps the size would go unnoticed.
Where Listener::PlaceOf(size_t instance, std::string_view name) const {
  // The names of a record are not all together (a child's come between
  // them): they are found through an order by record, made once.
  if (places_by_instance_.size() != places_.size()) {
    places_by_instance_.resize(places_.size());
    for (size_t i = 0; i < places_.size(); ++i) places_by_instance_[i] = i;
    std::sort(places_by_instance_.begin(), places_by_instance_.end(), [&](size_t a, size_t b) {
      // Equal instances are ordered by index, which keeps reading order and makes the first of a
      // repeated name the one found.
      return places_[a].instance != places_[b].instance ? places_[a].instance < places_[b].instance
                                                        : a < b;
    });
  }
  auto first = std::lower_bound(places_by_instance_.begin(), places_by_instance_.end(), instance,
                                [&](size_t i, size_t want) { return places_[i].instance < want; });
  for (auto it = first; it != places_by_instance_.end() && places_[*it].instance == instance;
       ++it) {
    const NamePlace& p = places_[*it];
    if (p.field->xml_name == name || p.field->json_key == name) return p.at;
  }
  return instances_[instance].at;
}

void Listener::End() {
  if (open_.empty()) return;
  // Cuts off this record's counters, so the parent's are the last again and a sibling record
  // starts from zero.
  seen_.resize(open_.back().seen);
  open_.pop_back();
  pending_ = nullptr;
  if (keep_places_ && !open_instances_.empty()) open_instances_.pop_back();
}

void Listener::Unknown(const Open& open, NameForm form, std::string_view name, uint64_t at) {
  std::vector<std::string_view> names;
  // Only names that can be written in the same form are candidates: a misspelt attribute is not
  // answered with an element's name.
  for (const Field& f : open.record->fields) {
    if (Takes(f, form)) names.push_back(NameOf(f, form));
  }
  static constexpr std::string_view kWhat[] = {"element", "attribute", "key"};
  std::string msg = "unknown ";
  // The form is used as an index, so kWhat must follow the order of the NameForm values.
  msg.append(kWhat[static_cast<size_t>(form)]).append(" ").append(Quoted(form, name));
  msg.append(form == NameForm::kAttribute ? " of " : " in ").append(open.name);
  const std::string_view near = Nearest(name, names);
  if (!near.empty()) msg.append("; did you mean ").append(Quoted(form, near)).append("?");
  const Rule rule = form == NameForm::kElement     ? Rule::kUnknownElement
                    : form == NameForm::kAttribute ? Rule::kUnknownAttribute
                                                   : Rule::kUnknownKey;
  Add(rule, at, std::move(msg));
}

void Listener::Repeated(const Open& open, const Field& field, NameForm form, std::string_view name,
                        uint64_t at) {
  std::string msg = Quoted(form, name);
  msg.append(" given again ")
      .append(form == NameForm::kAttribute ? "on " : "in ")
      .append(open.name);
  // Two records are merged setting by setting, while a plain value is replaced whole, so the
  // messages differ.
  if (field.type->kind == schema::Kind::kRecord) {
    msg.append(": the two are read into one, and where both give a setting the last wins");
  } else {
    msg.append(": the last value wins, and the one before has no effect");
  }
  const Rule rule = form == NameForm::kElement     ? Rule::kRepeatedElement
                    : form == NameForm::kAttribute ? Rule::kRepeatedAttribute
                                                   : Rule::kRepeatedKey;
  Add(rule, at, std::move(msg));
}

void Listener::Name(const Field* field, NameForm form, std::string_view name, uint64_t at) {
  // Names and values are placed only where they are kept: a place costs a
  // count of the text up to it, and the records' beginnings already move
  // the place on often enough for the text to be given back.
  pending_ = field;
  pending_at_ = at;
  if (open_.empty()) return;
  const Open& open = open_.back();
  if (field == nullptr) {
    Unknown(open, form, name, at);
    return;
  }
  last_name_.assign(name);
  if (form == NameForm::kKey && name != field->json_key) {
    Add(Rule::kKeyCase, at,
        text::Format("key %q names %q only without regard to case", {name, field->json_key}));
  }
  if (field->name.starts_with("Deprecated")) {
    Add(Rule::kDeprecatedField, at, Quoted(form, name) + " is a setting of older revisions");
  }
  // The index is the field's distance from the record's first field, so field must point into that
  // record's own fields and not to a copy.
  uint8_t& seen = seen_[open.seen + static_cast<size_t>(field - open.record->fields.data())];
  // The counter stops at 2 and only 1 is reported: a name given three times goes 0, 1, 2 and
  // yields one finding, at the second. Lists are meant to repeat and are passed over.
  if (seen == 1 && field->type->kind != schema::Kind::kList) Repeated(open, *field, form, name, at);
  if (seen < 2) ++seen;
  if (open.record == &config::Configuration::kRecord && field->name == "Version") {
    version_at_ = At(at);
  }
  // Set anew at every known name, so an ID without a value does not pass its claim on to the next
  // setting's text.
  folder_id_next_ = open.record == &config::FolderConfiguration::kRecord && field->name == "ID";
  if (keep_places_ && !open_instances_.empty()) {
    places_.push_back({open_instances_.back(), field, At(at)});
    // The record's first field serves as its key, so the order of fields in the schema matters
    // here.
    key_next_ = field == &open.record->fields.front();
  }
}

void Listener::Text(const schema::Type* type, std::string_view text, uint64_t at) {
  const Field* field = pending_;
  pending_ = nullptr;
  // An empty value stands where its name does.
  if (at != Finding::kNowhere) {
    last_text_at_ = at;
  } else if (field != nullptr) {
    last_text_at_ = pending_at_;
  }
  // A text with neither a place nor a pending name is put where the text before it stood.
  at = last_text_at_;
  if (key_next_ && field != nullptr && !open_instances_.empty()) {
    instances_[open_instances_.back()].key.assign(text);
  }
  key_next_ = false;
  if (folder_id_next_ && field != nullptr) {
    if (!folders_.empty()) folders_.back().id.assign(text);
    folder_id_next_ = false;
  }
  if (type->kind == schema::Kind::kText && !type->text->names.empty()) {
    const schema::TextHooks& t = *type->text;
    const auto is = [&](std::string_view s) { return s == text; };
    // An alias is accepted without a finding; only a text in neither list falls back.
    if (std::none_of(t.names.begin(), t.names.end(), is) &&
        std::none_of(t.aliases.begin(), t.aliases.end(), is)) {
      std::string msg = text::Format("%q is not a %s value and reads as %q; the values are ",
                                     {text, type->name, t.fallback});
      msg += Listed(t.names);
      if (!t.aliases.empty()) msg += " (older spellings: " + Listed(t.aliases) + ")";
      Add(Rule::kEnumFallback, at, std::move(msg));
    }
  }
  if (field != nullptr && !open_.empty() && open_.back().record == &config::Size::kRecord &&
      field->name == "Unit" && !config::Size::UnitReadsAsWritten(text)) {
    // With a value of 1, BaseValue is the unit's factor itself. The percentage is tested first, as
    // it is not a factor of bytes.
    config::Size size{1, std::string(text)};
    std::string reads;
    if (size.Percentage()) {
      reads = "a percentage, as it holds \"%\"";
    } else if (size.BaseValue() == 1) {
      reads = "a plain number (only \"%\" makes a percentage)";
    } else {
      reads = text::Format("bytes times %v, by its first letter alone", {size.BaseValue()});
    }
    Add(Rule::kSizeUnit, at, text::Format("unit %q is read as %s", {text, reads}));
  }
}

void Listener::AfterRoot(uint64_t at) {
  Add(Rule::kAfterRoot, at,
      "text or markup after the document's first element, which loading never reads");
}

// The message begins with what and goes on after a colon, so what should be a phrase without a
// full stop.
void Listener::Ignored(uint64_t at, std::string_view what) {
  Add(Rule::kIgnoredContent, at, std::string(what) + ": loading skips it");
}

void Listener::NotWellFormed(uint64_t at, std::string_view what) {
  Add(Rule::kNotWellFormed, at,
      std::string(what) + ": loading reads on, but the document is not well-formed XML");
}

}  // namespace qm::lint
