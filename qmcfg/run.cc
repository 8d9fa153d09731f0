#include "qmcfg/run.h"

#include <string_view>
#include <unordered_set>

#include "lib/config/config.h"
#include "lib/flag/flagset.h"
#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "lib/protocol/deviceid.h"
#include "qmcfg/usage.h"

namespace qm::cli {

namespace {

constexpr int64_t kConfigVersion = config::kCurrentVersion;
constexpr std::string_view kLibraryVersion = "v1.3.0";

struct Options {
  bool print_config = false;
  bool print_devices = false;
  bool print_folders = false;
  bool json = false;
  bool version = false;
  std::string validate;
};

// Standard output as the destination of the document writer.
class StdoutWriter : public schema::Writer {
 public:
  Error Write(std::string_view data) override {
    platform::Output& out = platform::Stdout();
    out.Write(data);
    return out.error();
  }
};

void Line(std::string_view text) {
  platform::Output& out = platform::Stdout();
  out.Write(text);
  out.Put('\n');
}

int LoadFailure(const Error& err) {
  platform::Output& out = platform::Stdout();
  out.Write("Loading config: ");
  out.Write(err.message());
  out.Put('\n');
  return 1;
}

void PrintDevices(const config::Configuration& cfg) {
  platform::Output& out = platform::Stdout();
  std::unordered_set<protocol::DeviceID> seen;
  for (const config::DeviceConfiguration& dev : cfg.Devices) {
    seen.insert(dev.DeviceID);
    Line(dev.DeviceID.String());
  }
  for (const config::FolderConfiguration& folder : cfg.Folders) {
    for (const config::FolderDeviceConfiguration& dev : folder.Devices) {
      if (!seen.insert(dev.DeviceID).second) continue;
      out.Write(dev.DeviceID.String());
      out.Write(" (on folder ");
      out.Write(folder.Description());
      out.Write(" only)\n");
    }
  }
}

void PrintFolders(const config::Configuration& cfg) {
  platform::Output& out = platform::Stdout();
  for (const config::FolderConfiguration& folder : cfg.Folders) {
    Line(folder.Description());
    for (const config::FolderDeviceConfiguration& dev : folder.Devices) {
      if (dev.DeviceID == protocol::ZeroDeviceID) continue;
      out.Write("  - ");
      out.Write(dev.DeviceID.String());
      out.Put('\n');
    }
  }
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  std::string program(platform::BaseName(platform::ExecutablePath()));
  if (program.empty()) program = "qmcfg";

  Options opt;
  flag::FlagSet flags;
  flags.Bool("print-config", &opt.print_config, "Output config in canonical format");
  flags.Bool("print-devices", &opt.print_devices, "List devices and their folders in plain text");
  flags.Bool("print-folders", &opt.print_folders, "List folders");
  flags.Bool("json", &opt.json, "Parse input as JSON (default is XML)");
  flags.Bool("version", &opt.version, "Show the config version understood by this program");
  flags.String("validate", &opt.validate, "Validate the config for the given `deviceID`");

  switch (flags.Parse(args)) {
    case flag::FlagSet::Outcome::kOk:
      break;
    case flag::FlagSet::Outcome::kError: {
      platform::Output& err = platform::Stderr();
      err.Write(flags.error());
      err.Put('\n');
      err.Flush();
      Usage(program, flags);
      return 2;
    }
    case flag::FlagSet::Outcome::kHelp:
      Usage(program, flags);
      return 2;
  }

  if (opt.version) {
    Line("Config version " + std::to_string(kConfigVersion));
    Line("Quillmesh " + std::string(kLibraryVersion));
    return 0;
  }

  const config::Format format = opt.json ? config::Format::kJSON : config::Format::kXML;
  protocol::DeviceID id;
  const Error id_err = opt.validate.empty() ? Error() : UnmarshalText(id, opt.validate);
  // The input and the document stay alive until the process ends: freeing a
  // large tree only to exit would cost time for nothing. A bad identifier is
  // reported once the input is read, before any error of the document's
  // own: so then the head of a text read whole is not looked at.
  const std::string* path = flags.positional().empty() ? nullptr : &flags.positional().front();
  auto* input = new Result<platform::Input>(config::OpenDocument(path, format, !id_err));
  if (input->error) return LoadFailure(input->error);
  if (id_err) return LoadFailure(id_err);
  config::Configuration& cfg = *new config::Configuration;
  if (!opt.validate.empty()) {
    // Loaded as the daemon running as that device would load it.
    Result<config::Configuration> loaded = config::Load(input->value, format, id);
    if (loaded.error) return LoadFailure(loaded.error);
    cfg = std::move(loaded.value);
  } else if (Error err = config::Decode(input->value, format, cfg)) {
    return LoadFailure(err);
  }

  if (opt.print_config) {
    // A write error is kept by the output stream and reported when it is
    // flushed at the end of the run.
    StdoutWriter writer;
    (void)config::WriteXML(cfg, writer);
  } else if (opt.print_devices) {
    PrintDevices(cfg);
  } else if (opt.print_folders) {
    PrintFolders(cfg);
  }
  return 0;
}

int Finish(int status) {
  platform::Output& out = platform::Stdout();
  out.FlushAll();
  if (out.error()) {
    platform::Output& err = platform::Stderr();
    err.Write("Writing output: ");
    err.Write(out.error().message());
    err.Put('\n');
    err.Flush();
    return 1;
  }
  return status;
}

}  // namespace qm::cli
