#include "qmcfg/run.h"

#include <memory>
#include <string_view>
#include <unordered_set>

#include "lib/config/config.h"
#include "lib/flag/flagset.h"
#include "lib/platform/input.h"
#include "lib/platform/memory.h"
#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/json_decode.h"
#include "lib/text/json.h"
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

// Hands the input to the XML reader piece by piece.
class InputSource final : public text::xml::Source {
 public:
  explicit InputSource(platform::Input& input) : input_(input) {}
  Result<size_t> Read(char* buf, size_t n) override { return input_.Read(buf, n); }
  bool Seek(uint64_t offset) override { return input_.Seek(offset); }
  std::unique_ptr<text::xml::Source> OpenAt(uint64_t offset) override {
    return std::make_unique<SecondReader>(input_, offset);
  }

 private:
  // Reads the same file from its own offset, for a reader on another thread.
  class SecondReader final : public text::xml::Source {
   public:
    SecondReader(const platform::Input& input, uint64_t offset) : input_(input), at_(offset) {}
    Result<size_t> Read(char* buf, size_t n) override {
      Result<size_t> r = input_.ReadAt(buf, n, at_);
      at_ += r.value;
      return r;
    }

   private:
    const platform::Input& input_;
    uint64_t at_;
  };

  platform::Input& input_;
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

  // A text read whole before it is decoded fails at its head where the head
  // shows that it cannot decode, before the rest is read. Not where the
  // identifier to validate for is bad: that error comes before any of the
  // document's own.
  platform::HeadCheck head_check;
  if (protocol::DeviceID id; opt.validate.empty() || !UnmarshalText(id, opt.validate)) {
    head_check = opt.json ? platform::HeadCheck(text::json::HeadError)
                          : platform::HeadCheck(config::XMLHeadError);
  }
  const platform::HeadCheck* check = head_check ? &head_check : nullptr;
  // The input and the document stay alive until the process ends: freeing a
  // large tree only to exit would cost time for nothing.
  auto* input = new Result<platform::Input>(
      flags.positional().empty() ? platform::ReadInputStdin(check)
                                 : platform::ReadInputFile(flags.positional().front(), check));
  if (input->error) return LoadFailure(input->error);
  platform::Input& in = input->value;
  // JSON is checked whole before anything is stored; XML is read as it goes.
  if (opt.json) {
    if (Error read_err = in.ReadWhole(check)) return LoadFailure(read_err);
  }
  platform::PrepareHeap(in.size());

  config::Configuration& cfg = *new config::Configuration;
  InputSource source(in);
  config::XmlStream stream{source, in.size()};
  std::string_view text = in.whole() ? in.view() : std::string_view();
  // A JSON text that was read from a file can be read again where a reader
  // of a part gave it back (it is then read in parts).
  const schema::Refill read_again = [&in](size_t from, size_t to) {
    return in.ReadAgain(from, to);
  };
  const config::JsonReadOnce json{text, in.can_read_again() ? &read_again : nullptr};
  Error err;
  if (!opt.validate.empty()) {
    // Loaded as the daemon running as that device would load it.
    protocol::DeviceID id;
    if (Error id_err = UnmarshalText(id, opt.validate)) return LoadFailure(id_err);
    // The text is not read again after the load: the JSON reader may give
    // its memory back as it goes.
    Result<config::Configuration> loaded = opt.json     ? config::ReadJSON(json, id)
                                           : in.whole() ? config::ReadXML(text, id)
                                                        : config::ReadXML(stream, id);
    err = loaded.error;
    if (!err) cfg = std::move(loaded.value);
  } else {
    err = opt.json     ? config::DecodeJSON(json, cfg)
          : in.whole() ? config::DecodeXML(text, cfg)
                       : config::DecodeXML(stream, cfg);
  }
  // A text that changed while it was parsed says so instead of whatever its
  // parse made of it, and nothing is printed from it.
  if (Error changed = in.Check()) return LoadFailure(changed);
  if (err) return LoadFailure(err);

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
