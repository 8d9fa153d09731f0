#pragma once

#include <string>
#include <string_view>
#include <vector>

// A command-line option parser of the single-dash kind: -name, --name,
// -name=value, and for options with values also "-name value". Parsing stops
// at the first argument that is not an option, at a lone "-", and after "--".
namespace qm::flag {

class FlagSet {
 public:
  // Registers options; the targets keep their values as defaults.
  void Bool(std::string_view name, bool* target, std::string_view usage);
  void String(std::string_view name, std::string* target, std::string_view usage);

  enum class Outcome { kOk, kHelp, kError };

  // Parses the arguments (without the program's path). On kError, error()
  // holds the one-line complaint; on kHelp, -h or -help was given.
  Outcome Parse(const std::vector<std::string>& args);
  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }

  // The option list of the usage text: one entry per option, sorted by name.
  std::string Defaults() const;

 private:
  struct Option {
    std::string name;
    std::string usage;
    bool* bool_target = nullptr;
    std::string* string_target = nullptr;
    bool bool_default = false;
    std::string string_default;
  };
  Option* Find(std::string_view name);

  std::vector<Option> options_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Splits a usage text into the value name (the word between back quotes, if
// any) and the text with the back quotes removed.
struct UnquotedUsage {
  std::string value_name;
  std::string usage;
};
UnquotedUsage UnquoteUsage(std::string_view usage);

}  // namespace qm::flag
