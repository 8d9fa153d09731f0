/*
 * Holds the table that gives a rule its id, usual severity and summary, and the lookups into it.
 * InfoOf uses the rule's enum value as the index, so the table must follow the order of Rule; a
 * check at compile time compares the two. The table is constant, so the references and spans
 * handed out stay valid for the whole run.
 */
#include "lib/lint/rules.h"

#include <iterator>

namespace qm::lint {

namespace {

// A new rule needs its row at the same position as in Rule. The severity here is the rule's
// default; a finding carries its own, which the reports write for it.
constexpr RuleInfo kRules[] = {
    {Rule::kDoesNotLoad, "does-not-load", Severity::kError,
     "The document does not load: the error that loading it gives."},
    {Rule::kUnknownElement, "unknown-element", Severity::kError,
     "An element that no setting of its parent has: loading skips it whole."},
    {Rule::kUnknownAttribute, "unknown-attribute", Severity::kError,
     "An attribute that no setting of its element has: loading ignores it."},
    {Rule::kUnknownKey, "unknown-key", Severity::kError,
     "A JSON key that no setting of its object has: loading skips its value."},
    {Rule::kKeyCase, "key-case", Severity::kWarning,
     "A JSON key that names a setting only without regard to case."},
    {Rule::kEnumFallback, "enum-fallback", Severity::kError,
     "A text that is none of its setting's values: loading takes the fallback value."},
    {Rule::kSizeUnit, "size-unit", Severity::kError,
     "A unit that loading reads otherwise than its text says."},
    {Rule::kMissingVersion, "missing-version", Severity::kError,
     "No version: the document is read as revision 0 and migrated from there."},
    {Rule::kNewerVersion, "newer-version", Severity::kWarning,
     "A revision newer than the one this program knows."},
    {Rule::kOlderVersion, "older-version", Severity::kNote,
     "An older revision: loading migrates it, step by step."},
    {Rule::kRepeatedAttribute, "repeated-attribute", Severity::kError,
     "An attribute given twice on one element: the last value wins."},
    {Rule::kRepeatedElement, "repeated-element", Severity::kError,
     "A second element for a setting that an element holds once."},
    {Rule::kRepeatedKey, "repeated-key", Severity::kError,
     "A key given twice in one object: the last value wins."},
    {Rule::kAfterRoot, "after-root", Severity::kError,
     "Text or markup after the first element, which loading never reads."},
    {Rule::kNotWellFormed, "not-well-formed", Severity::kError,
     "Markup that loading lets pass although XML does not allow it there."},
    {Rule::kIgnoredContent, "ignored-content", Severity::kError,
     "Text in an element that holds none, or an element inside a value: loading skips it."},
    {Rule::kDeprecatedField, "deprecated-field", Severity::kError,
     "A setting of older revisions: ignored at the current one, migrated from older ones."},
    {Rule::kLoadChanges, "load-changes", Severity::kNote,
     "With --explain: what loading changes in the document, and why."},
};

// With rows 3 and 4 swapped, row 3 would hold kKeyCase, whose value is 4, and the build would
// stop.
constexpr bool InOrder() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (static_cast<size_t>(kRules[i].rule) != i) return false;
  }
  return true;
}
static_assert(InOrder());

}  // namespace

// The reports use these words in text, JSON lines and SARIF levels alike, so changing one changes
// all three forms.
std::string_view SeverityName(Severity s) {
  switch (s) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only by a value outside the enumerators.
  return "error";
}

std::span<const RuleInfo> Rules() {
  return kRules;
}

// There is no range check: rule must be one that has a row.
const RuleInfo& InfoOf(Rule rule) {
  return kRules[static_cast<size_t>(rule)];
}

}  // namespace qm::lint
