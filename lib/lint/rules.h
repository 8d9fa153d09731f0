#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The lint program's rules: each finding names one, by an id that stays the
// same from release to release, so that scripts and code-scanning services
// can tell findings apart and users can look a rule up in the manual page.
namespace qm::lint {

enum class Severity : uint8_t { kError, kWarning, kNote };

// "error", "warning" or "note".
std::string_view SeverityName(Severity s);

enum class Rule : uint8_t {
  kDoesNotLoad,
  kUnknownElement,
  kUnknownAttribute,
  kUnknownKey,
  kKeyCase,
  kEnumFallback,
  kSizeUnit,
  kMissingVersion,
  kNewerVersion,
  kOlderVersion,
  kRepeatedAttribute,
  kRepeatedElement,
  kRepeatedKey,
  kAfterRoot,
  kNotWellFormed,
  kIgnoredContent,
  kDeprecatedField,
  kLoadChanges,
};

struct RuleInfo {
  Rule rule;
  std::string_view id;
  Severity severity;         // as most findings of the rule have it
  std::string_view summary;  // one line, for listings (SARIF, the manual)
};

// Every rule, in the order of Rule.
std::span<const RuleInfo> Rules();
const RuleInfo& InfoOf(Rule rule);

}  // namespace qm::lint
