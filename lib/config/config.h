#pragma once

// Naming in lib/config. Upper camel case for what other folders use: the
// types, the fields of the document, and the operations declared here for
// callers outside (FolderConfiguration, ReadXML, WriteXML). Lower camel case
// for the loading's own operations, also where a header declares them for the
// tests: file-local functions, the load and cleaning steps, the migration
// steps and their table, the list filters (prepare, clean,
// ensureDevicePresent, migrateToConfigV29, fillAbsentLists).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config/deviceconfiguration.h"
#include "lib/config/folderconfiguration.h"
#include "lib/config/guiconfiguration.h"
#include "lib/config/ldapconfiguration.h"
#include "lib/config/optionsconfiguration.h"
#include "lib/platform/input.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/json_decode.h"
#include "lib/schema/read_notes.h"
#include "lib/schema/schema.h"
#include "lib/schema/xml_encode.h"
#include "lib/text/timestamp.h"
#include "lib/util/error.h"
#include "lib/util/flat_set.h"

namespace qm::config {

// The configuration revision this program reads and writes.
inline constexpr int64_t kCurrentVersion = 29;

// A remote device seen connecting.
struct ObservedDevice {
  text::Timestamp Time;
  protocol::DeviceID ID;
  std::string Name;
  std::string Address;

  static constexpr std::string_view kTypeName = "ObservedDevice";
  static const schema::Record kRecord;

  friend bool operator==(const ObservedDevice&, const ObservedDevice&) = default;
};

// The whole document. The field order is the order of the written document.
struct Configuration {
  int64_t Version = 0;
  schema::List<FolderConfiguration> Folders;
  schema::List<DeviceConfiguration> Devices;
  GUIConfiguration GUI;
  LDAPConfiguration LDAP;
  OptionsConfiguration Options;
  schema::List<ObservedDevice> IgnoredDevices;
  schema::List<ObservedDevice> PendingDevices;
  schema::XmlName XMLName;
  protocol::DeviceID MyID;      // the local device; never in the document
  int64_t OriginalVersion = 0;  // Version as read, before migrations; never in the document

  // Readies a freshly decoded document for the local device my_id: adds the
  // device, cleans, then shares every folder with the device.
  Error prepare(const protocol::DeviceID& my_id, schema::EntryBudget* budget = nullptr);
  // Removes unusable and repeated entries, migrates older revisions, sorts,
  // and brings values back into range. Only folders without an ID or path,
  // or with a repeated ID, are errors; and with budget (what reading the
  // document left of its memory bound), fake folder trees that it cannot pay.
  Error clean(schema::EntryBudget* budget = nullptr);

  static constexpr std::string_view kTypeName = "Configuration";
  static const schema::Record kRecord;
};

// Loads a document as the daemon running as my_id would: defaults, decoding,
// migrations and cleaning. On error the configuration is the empty one.
// With notes, the decoding tells them what it takes and passes over (see
// schema::ReadNotes), on this thread alone.
Result<Configuration> ReadXML(std::string_view input, const protocol::DeviceID& my_id,
                              schema::ReadNotes* notes = nullptr);
Result<Configuration> ReadJSON(std::string_view input, const protocol::DeviceID& my_id,
                               schema::ReadNotes* notes = nullptr);

// The two forms of the document.
enum class Format { kXML, kJSON };

// The road from the input to the document (read.cc).
//
// Opens the document: the named file, or standard input without one (path
// null). A text that is read whole at once is looked at once its head is
// in (platform::HeadCheck) when look_at_head is true: a head that shows
// that the document cannot decode ends the read with that error.
Result<platform::Input> OpenDocument(const std::string* path, Format format, bool look_at_head);
// Decodes the document of input into cfg as it stands (DecodeXML,
// DecodeJSON), reading it as fits its kind: JSON read whole, checked before
// anything is stored, and given back to the system as the walk passes it;
// XML read as it goes from a file. A document whose file changed while it
// was read gives the change as its error. left as for DecodeXML.
// With notes, as for ReadXML; a JSON text is given back only where they no
// longer need it.
Error Decode(platform::Input& input, Format format, Configuration& cfg,
             schema::EntryBudget* left = nullptr, schema::ReadNotes* notes = nullptr);
// Loads the document of input as the daemon running as my_id would (ReadXML,
// ReadJSON), read as Decode reads it.
Result<Configuration> Load(platform::Input& input, Format format, const protocol::DeviceID& my_id);

// The two halves of a load, for a caller that looks at the document in
// between (the lint program): the document that decoding starts from, with
// every default in place; and the rest of the load of cfg, decoded over it,
// for the local device my_id, with left what decoding left of its memory
// bound. On error cfg is left as far as the load came.
Configuration LoadStart();
Error LoadFinish(Configuration& cfg, const protocol::DeviceID& my_id, schema::EntryBudget& left);

// The list filters of cleaning. Each takes the list and returns the new one.
std::vector<DeviceConfiguration> ensureNoDuplicateOrEmptyIDDevices(
    std::vector<DeviceConfiguration> devices);
std::vector<FolderDeviceConfiguration> ensureExistingDevices(
    std::vector<FolderDeviceConfiguration> devices, const FlatSet<protocol::DeviceID>& existing);
std::vector<FolderDeviceConfiguration> ensureNoDuplicateFolderDevices(
    std::vector<FolderDeviceConfiguration> devices);
std::vector<FolderDeviceConfiguration> ensureDevicePresent(
    std::vector<FolderDeviceConfiguration> devices, const protocol::DeviceID& id);
std::vector<std::string> filterURLSchemePrefix(std::vector<std::string> addresses,
                                               std::string_view prefix);

// Decodes a document into cfg as it stands: no defaults, no preparation.
// Fields the document does not give keep their values. With left, what is
// left of the memory bound for the input's size is stored there on success.
// With notes, as for ReadXML.
Error DecodeXML(std::string_view input, Configuration& cfg, schema::EntryBudget* left = nullptr,
                schema::ReadNotes* notes = nullptr);
Error DecodeJSON(std::string_view input, Configuration& cfg, schema::EntryBudget* left = nullptr,
                 schema::ReadNotes* notes = nullptr);

// The error that decoding gives every XML document that begins with head,
// where head alone shows it (a syntax error, a wrong root element); none
// where the document may still decode, or fail further on. For a caller
// that reads a document whole before decoding it, so that hopeless input
// fails before all of it is in memory.
Error XMLHeadError(std::string_view head);

// Writes cfg as canonical XML, followed by one line feed.
Error WriteXML(const Configuration& cfg, schema::Writer& writer);

}  // namespace qm::config
