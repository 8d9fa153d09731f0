/*
 * Turns command-line arguments into findings on standard output and an exit status. Run parses the
 * arguments, then opens and lints the files one after another in the order given; text and JSON
 * findings are written file by file, while SARIF ones are gathered into a single report at the
 * end. Status 1 means some finding was an error, 2 a bad command line or failed output, 0 neither.
 * Finish has to follow Run, since it flushes what Run wrote and may replace its status.
 */
#include "qmcfg-lint/run.h"

#include <optional>
#include <string_view>

#include "generated/version.h"
#include "lib/config/config.h"
#include "lib/fs/filesystem.h"
#include "lib/lint/lint.h"
#include "lib/lint/report.h"
#include "lib/logger/logger.h"
#include "lib/platform/output.h"
#include "qmcfg-lint/usage.h"

namespace qm::lint::cli {

namespace {

enum class Form { kText, kJson, kSarif };

struct Options {
  std::optional<protocol::DeviceID> validate;
  // How the documents are read, JSON instead of XML; independent of form, which shapes the
  // findings.
  bool json = false;
  bool explain = false;
  Form form = Form::kText;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// GNU-style long options: --name, --name=value or --name value for those
// that take one, "--" ending them. Returns the error to show, or none.
std::string Parse(const std::vector<std::string>& args, Options& opt) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a file name, which LintFile takes as standard input; after "--" even "-x"
    // names a file.
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      opt.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (!arg.starts_with("--")) return "unknown option '" + arg + "'";
    const size_t eq = arg.find('=');
    // For "--format=json" eq is 8, so substr(2, 6) gives "format".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::optional<std::string> value;
    // "--validate=" yields a present but empty value, so the next argument is not consumed in its
    // place.
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    const bool takes = name == "validate" || name == "format";
    if (!takes && value) return "option '--" + name + "' takes no value";
    if (takes && !value) {
      if (i + 1 >= args.size()) return "option '--" + name + "' needs a value";
      // The next argument is taken whatever it looks like: "--format --json" fails with "--json"
      // as an unknown format.
      value = args[++i];
    }
    if (name == "validate") {
      // An empty ID would mean no validation to qmcfg: here it is a mistake.
      if (value->empty()) return "option '--validate' needs a device ID";
      protocol::DeviceID id;
      if (Error err = UnmarshalText(id, *value)) return "--validate: " + err.message();
      // Dashes and spaces alone read as no ID at all.
      if (id == protocol::ZeroDeviceID) return "option '--validate' needs a device ID";
      // When the option is repeated, the last ID wins.
      opt.validate = id;
    } else if (name == "format") {
      if (*value == "text") {
        opt.form = Form::kText;
      } else if (*value == "json") {
        opt.form = Form::kJson;
      } else if (*value == "sarif") {
        opt.form = Form::kSarif;
      } else {
        return "unknown format '" + *value + "' (text, json or sarif)";
      }
    } else if (name == "json") {
      opt.json = true;
    } else if (name == "explain") {
      opt.explain = true;
    } else if (name == "help") {
      opt.help = true;
    } else if (name == "version") {
      opt.version = true;
    } else {
      return "unknown option '--" + name + "'";
    }
  }
  // --help and --version need no file, but a mistake found earlier in the arguments still wins
  // over them.
  if (!opt.help && !opt.version && opt.files.empty()) return "no FILE given";
  if (opt.explain && !opt.validate) return "option '--explain' needs --validate=ID";
  return {};
}

// One file's findings: those of the text, or the error that kept it from
// being read.
FileFindings LintFile(const std::string& name, const lint::Options& options) {
  FileFindings out{name == "-" ? "<stdin>" : name, {}};
  const std::string* path = name == "-" ? nullptr : &name;
  Result<platform::Input> input = config::OpenDocument(path, options.format, false);
  if (input.error) {
    // A failed open becomes an ordinary error finding, so the remaining files are still linted and
    // the status ends up 1.
    out.findings.push_back({Rule::kDoesNotLoad, Severity::kError, input.error.message()});
    return out;
  }
  out.findings = Lint(input.value, options);
  return out;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  platform::Output& out = platform::Stdout();
  Options opt;
  if (std::string err = Parse(args, opt); !err.empty()) {
    platform::Output& e = platform::Stderr();
    e.Write("qmcfg-lint: " + err + "\nTry 'qmcfg-lint --help' for more information.\n");
    e.Flush();
    return 2;
  }
  if (opt.help) {
    out.Write(UsageText());
    return 0;
  }
  if (opt.version) {
    out.Write("qmcfg-lint " + std::string(kVersion) + "\n");
    return 0;
  }
  // Findings alone go to standard output, and the folders named in the
  // documents stay as they are.
  logger::DiscardDefaultLines();
  fs::KeepOffDisk();
  lint::Options options;
  options.format = opt.json ? config::Format::kJSON : config::Format::kXML;
  options.validate = opt.validate;
  options.explain = opt.explain;
  bool any_error = false;
  std::vector<FileFindings> all;
  for (const std::string& file : opt.files) {
    FileFindings found = LintFile(file, options);
    // Severities are read before the SARIF branch moves found away.
    for (const Finding& f : found.findings) any_error |= f.severity == Severity::kError;
    std::string text;
    if (opt.form == Form::kText) {
      AppendText(found, text);
    } else if (opt.form == Form::kJson) {
      AppendJsonLines(found, text);
    } else {
      // text stays empty here, so the Write below adds nothing ahead of the report.
      all.push_back(std::move(found));
    }
    out.Write(text);
  }
  if (opt.form == Form::kSarif) out.Write(Sarif(all, kVersion));
  return any_error ? 1 : 0;
}

int Finish(int status) {
  platform::Output& out = platform::Stdout();
  // Flushing comes before the error check, so that a failure in writing the last buffered output
  // also turns the status into 2.
  out.FlushAll();
  if (out.error()) {
    platform::Output& err = platform::Stderr();
    err.Write("qmcfg-lint: writing output: " + out.error().message() + "\n");
    err.Flush();
    return 2;
  }
  return status;
}

}  // namespace qm::lint::cli
