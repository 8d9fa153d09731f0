// Device identifiers and the enumeration texts of the document. An identifier
// that parses prints a text that parses back to the same identifier and the
// same text; an enumeration text, once read and written, is a fixed point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/authmode.h"
#include "lib/config/foldertype.h"
#include "lib/config/ldaptransport.h"
#include "lib/config/pullorder.h"
#include "lib/config/tuning.h"
#include "lib/fs/types.h"
#include "lib/protocol/compression.h"
#include "lib/protocol/deviceid.h"

namespace {

using qm::fuzz::Check;

// The comparison starts from the written text, not from the input, because reading may accept
// texts that writing never gives back. For AuthMode, an unrecognised "foo" falls back to kStatic
// and is written as "static"; that text must then read as kStatic and be written as "static"
// again.
template <class E>
void EnumRoundTrip(std::string_view input) {
  E v{};
  if (UnmarshalText(v, input)) return;
  std::string first;
  MarshalText(v, first);
  E w{};
  Check(!UnmarshalText(w, first), "a written enumeration text reads back", input, first);
  Check(w == v, "a written enumeration text reads back to the same value", input, first);
  // A fresh string is needed because MarshalText may append: with AuthMode, reusing first would
  // give "staticstatic".
  std::string second;
  MarshalText(w, second);
  Check(second == first, "an enumeration text is a fixed point", first, second);
}

// Input and printed text are not compared with each other, so an identifier may be spelled in a
// way that String does not print; only the parsed values must match.
void DeviceIDRoundTrip(std::string_view input) {
  qm::protocol::DeviceID id;
  if (UnmarshalText(id, input)) return;
  std::string text = id.String();
  std::string marshalled;
  MarshalText(id, marshalled);
  Check(marshalled == text, "MarshalText and String agree", text, marshalled);
  qm::protocol::DeviceID back;
  qm::Error err = UnmarshalText(back, text);
  Check(!err, "a printed identifier parses", text, err.message());
  Check(back == id, "a printed identifier parses to the same bytes", input, text);
  Check(back.String() == text, "the printed text is a fixed point", text, back.String());
  Check(id.Short() == back.Short(), "short identifiers agree");
}

}  // namespace

// Every parser gets the same bytes. A refused input ends only its own helper, so the remaining
// types are still tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  DeviceIDRoundTrip(input);
  EnumRoundTrip<qm::config::AuthMode>(input);
  EnumRoundTrip<qm::config::FolderType>(input);
  EnumRoundTrip<qm::config::LDAPTransport>(input);
  EnumRoundTrip<qm::config::PullOrder>(input);
  EnumRoundTrip<qm::config::Tuning>(input);
  EnumRoundTrip<qm::fs::FilesystemType>(input);
  EnumRoundTrip<qm::protocol::Compression>(input);
  return 0;
}
