#include "lib/lint/lint.h"

#include <algorithm>
#include <charconv>
#include <string>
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
        out.back().at = f.at;
        return;
      }
    }
    return;
  }
  for (const Listener::Folder& f : folders) {
    if (f.id.empty() || !msg.starts_with(text::Format("folder %q: ", {f.id}))) continue;
    if (!msg.ends_with("folder has duplicate ID")) {
      out.back().at = f.at;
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
      out.back().at = g.at;
      out.push_back({Rule::kDoesNotLoad, Severity::kNote,
                     text::Format("the first folder with ID %q is here", {f.id}), first->at});
      return;
    }
    return;
  }
}

// What the migrations from revision 0 change in the document: the document
// decoded over the defaults and migrated from 0, against the same taken as
// the current revision.
std::string ChangesFromZero(std::string_view text, config::Format format) {
  Configuration as_zero = config::LoadStart();
  Error err = format == config::Format::kJSON ? config::DecodeJSON(text, as_zero)
                                              : config::DecodeXML(text, as_zero);
  if (err) return {};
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

void VersionFindings(std::string_view text, const Options& options, const Configuration& cfg,
                     Listener& notes, std::vector<Finding>& out) {
  const uint64_t at = notes.version_at();
  if (at == Finding::kNowhere) {
    std::string msg =
        "no version: the document is read as revision 0 and migrated from there, "
        "which changes ";
    const std::string changes = ChangesFromZero(text, options.format);
    msg += changes.empty() ? "nothing in this document" : changes;
    // At the first element, where the version belongs.
    out.push_back({Rule::kMissingVersion, Severity::kError, std::move(msg), notes.root_at()});
    return;
  }
  const int64_t version = cfg.Version;
  if (version > config::kCurrentVersion) {
    out.push_back({Rule::kNewerVersion, Severity::kWarning,
                   text::Format("version %d is newer than %d, the revision this program knows",
                                {version, config::kCurrentVersion}),
                   at});
    bool unknown = false;
    for (Finding& f : out) {
      if (f.rule == Rule::kUnknownElement || f.rule == Rule::kUnknownAttribute ||
          f.rule == Rule::kUnknownKey) {
        f.severity = Severity::kWarning;
        unknown = true;
      }
    }
    if (unknown) {
      out.push_back({Rule::kNewerVersion, Severity::kNote,
                     text::Format("unknown names are warnings here, as they may be settings of "
                                  "revision %d",
                                  {version}),
                     at});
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
    out.push_back({Rule::kOlderVersion, Severity::kNote, std::move(msg), at});
  }
}

}  // namespace

std::vector<Finding> LintText(std::string_view text, const Options& options) {
  const bool json = options.format == config::Format::kJSON;
  Listener notes(json);
  std::vector<Finding>& out = notes.findings();
  // Decoded as qmcfg decodes it: over the defaults and loaded on when
  // validating, as it stands otherwise.
  Configuration cfg = options.validate ? config::LoadStart() : Configuration();
  schema::EntryBudget left = schema::EntryBudget::Exactly(0);
  schema::EntryBudget* keep = options.validate ? &left : nullptr;
  Error err = json ? config::DecodeJSON(text, cfg, keep, &notes)
                   : config::DecodeXML(text, cfg, keep, &notes);
  const bool decoded = !err;
  if (decoded && options.validate) err = config::LoadFinish(cfg, *options.validate, left);
  if (err) {
    const std::string& msg = err.message();
    out.push_back({Rule::kDoesNotLoad, Severity::kError, msg});
    if (!PlaceFromMessage(msg, out.back())) {
      if (!decoded) {
        // A value's own error ends the walk at that value.
        if (msg != "EOF" && !msg.starts_with("document too large")) {
          out.back().at = notes.last_text_at();
        }
      } else {
        PlaceFolderError(msg, notes, out);
      }
    }
    return (Locate(text, out), std::move(out));
  }
  VersionFindings(text, options, cfg, notes, out);
  Locate(text, out);
  return std::move(out);
}

void Locate(std::string_view text, std::vector<Finding>& findings) {
  // One pass over the text for all of them, in the order of their offsets;
  // a column is counted on from the last one on the same line, so that
  // many findings on one long line (a JSON text on one line) cost one pass
  // too.
  std::vector<size_t> order;
  for (size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].at != Finding::kNowhere) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return findings[a].at != findings[b].at ? findings[a].at < findings[b].at : a < b;
  });
  size_t passed = 0, line = 1, column = 1;
  for (size_t i : order) {
    const size_t at = static_cast<size_t>(std::min<uint64_t>(findings[i].at, text.size()));
    std::string_view between = text.substr(passed, at - passed);
    const size_t lines = text::CountLines(between);
    if (lines > 0) {
      line += lines;
      column = 1;
      between.remove_prefix(between.rfind('\n') + 1);
    }
    column += text::PositionOf(between, between.size()).column - 1;
    passed = at;
    findings[i].line = line;
    findings[i].column = column;
  }
  // By place; those without one (line 0) first; the order they came in
  // among equals.
  order.clear();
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

}  // namespace qm::lint
