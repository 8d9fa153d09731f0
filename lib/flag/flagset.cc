/*
 * Fills the caller's variables from a list of command-line arguments and prints the matching help.
 * Registration records each target's address and its value at that moment, so targets must hold
 * their defaults beforehand and outlive the parsing. Parse writes through those addresses as it
 * goes, so options before a faulty one keep their new values. Defaults prints the recorded values,
 * which parsing does not change.
 */
#include "lib/flag/flagset.h"

#include <algorithm>

#include "lib/text/format.h"
#include "lib/text/strconv.h"

namespace qm::flag {

// Registration sets just one of the two target pointers; Parse and Defaults tell the kinds apart
// by it.
void FlagSet::Bool(std::string_view name, bool* target, std::string_view usage) {
  options_.push_back({std::string(name), std::string(usage), target, nullptr, *target, ""});
}

void FlagSet::String(std::string_view name, std::string* target, std::string_view usage) {
  options_.push_back({std::string(name), std::string(usage), nullptr, target, false, *target});
}

// The result points into options_, so registering another option may invalidate it. If a name was
// registered twice, the first entry is found.
FlagSet::Option* FlagSet::Find(std::string_view name) {
  for (Option& o : options_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    // Refuses "---x", which leaves "-x" here, and "-=x", which has no name.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      error_ = "bad flag syntax: " + arg;
      return Outcome::kError;
    }
    std::string_view value;
    bool has_value = false;
    // Only the first "=" splits: "-o=a=b" gives o the value "a=b", and "-o=" gives it an empty
    // value that counts as present.
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    Option* opt = Find(name);
    if (opt == nullptr) {
      // Tested after the lookup, so a registered "h" or "help" takes precedence.
      if (name == "help" || name == "h") return Outcome::kHelp;
      error_ = text::Format("flag provided but not defined: -%s", {name});
      return Outcome::kError;
    }
    if (opt->bool_target != nullptr) {
      // A boolean never takes the next argument: "-v false" sets v to true and leaves "false" as
      // the first positional.
      if (!has_value) {
        *opt->bool_target = true;
        continue;
      }
      Result<bool> b = text::ParseBool(value);
      if (b.error) {
        error_ = text::Format("invalid boolean value %q for -%s: %v", {value, name, "parse error"});
        return Outcome::kError;
      }
      *opt->bool_target = b.value;
      continue;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        error_ = text::Format("flag needs an argument: -%s", {name});
        return Outcome::kError;
      }
      // The next argument is taken even if it looks like an option or is "--"; advancing i keeps
      // the loop from reading it again.
      value = args[++i];
    }
    opt->string_target->assign(value);
  }
  positional_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::kOk;
}

UnquotedUsage UnquoteUsage(std::string_view usage) {
  size_t open = usage.find('`');
  if (open != std::string_view::npos) {
    // Only the first pair counts: "write to `file`" gives the value name "file" and the text
    // "write to file". A single back quote stays in the text.
    size_t close = usage.find('`', open + 1);
    if (close != std::string_view::npos) {
      UnquotedUsage u;
      u.value_name.assign(usage.substr(open + 1, close - open - 1));
      u.usage.assign(usage.substr(0, open));
      u.usage.append(u.value_name).append(usage.substr(close + 1));
      return u;
    }
  }
  return {"", std::string(usage)};
}

std::string FlagSet::Defaults() const {
  std::vector<const Option*> sorted;
  for (const Option& o : options_) sorted.push_back(&o);
  // Sorting pointers leaves options_ in the order of registration.
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  std::string out;
  for (const Option* o : sorted) {
    std::string entry = "  -" + o->name;
    UnquotedUsage u = UnquoteUsage(o->usage);
    // A value name is shown for options that take one; a boolean takes none.
    std::string value_name = u.value_name;
    if (value_name.empty() && o->string_target != nullptr) value_name = "string";
    if (!value_name.empty()) entry.append(" ").append(value_name);
    // Short single-letter entries keep their help on the same line; longer
    // ones put it on the next, behind four spaces and a tab.
    entry.append(entry.size() <= 4 ? "\t" : "\n    \t");
    for (char c : u.usage) {
      if (c == '\n') {
        entry.append("\n    \t");
      } else {
        entry.push_back(c);
      }
    }
    if (o->bool_target != nullptr && o->bool_default) {
      entry.append(" (default true)");
    } else if (o->string_target != nullptr && !o->string_default.empty()) {
      entry.append(text::Format(" (default %q)", {o->string_default}));
    }
    out.append(entry).append("\n");
  }
  return out;
}

}  // namespace qm::flag
