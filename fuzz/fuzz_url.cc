// The URL parser. Parsing is not one-to-one (escapes may be written in other
// ways, a relative path gains "./" before a colon, a path that would open
// with "//" and nothing before it gains "/."), so the property is on the text
// form: the text of a parsed URL parses again, and its text is then
// unchanged, with every part equal.
//
// One exception is inherent: a host may hold bytes outside printable ASCII as
// they stand (in an IPv6 zone, say), the text form escapes them, and an
// escaped byte of that kind is refused in a host. Such URLs only have to give
// a text at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/text/url.h"

namespace {

using qm::fuzz::Check;

bool SameUser(const qm::text::URL& a, const qm::text::URL& b) {
  if (a.user.has_value() != b.user.has_value()) return false;
  if (!a.user) return true;
  return a.user->username == b.user->username && a.user->password == b.user->password &&
         a.user->has_password == b.user->has_password;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qm::Result<qm::text::URL> first = qm::text::ParseURL(input);
  if (first.error) return 0;
  std::string text = first.value.String();
  for (char c : first.value.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return 0;
  }
  qm::Result<qm::text::URL> second = qm::text::ParseURL(text);
  Check(!second.error, "the text of a parsed URL parses", text, second.error.message());
  std::string again = second.value.String();
  Check(again == text, "the text of a URL is a fixed point", text, again);
  const qm::text::URL& a = first.value;
  const qm::text::URL& b = second.value;
  // A relative path with a colon in its first segment is written with "./"
  // in front, and a path that begins with "//" without a scheme or authority
  // before it with "/." (else it would read back as an authority); either
  // prefix then belongs to the path read back.
  const bool nothing_before = a.scheme.empty() && a.host.empty() && !a.user;
  const bool same_path = a.path == b.path || b.path == "./" + a.path ||
                         (nothing_before && a.path.starts_with("//") && b.path == "/." + a.path);
  Check(a.scheme == b.scheme && a.host == b.host && same_path && a.fragment == b.fragment &&
            a.raw_query == b.raw_query && SameUser(a, b),
        "the text keeps every part", text);
  (void)qm::text::ParseQuery(a.raw_query);
  return 0;
}
