#include "lib/text/url.h"

namespace qm::text {

std::string URL::String() const { return std::string(); }
std::string URL::EscapedPath() const { return path; }

Result<URL> ParseURL(std::string_view text) {
  Result<URL> r;
  r.value.path = std::string(text);
  return r;
}

Result<QueryValues> ParseQuery(std::string_view) { return {}; }

std::string JoinURLPath(std::string_view base, std::string_view elem) {
  return std::string(base) + "/" + std::string(elem);
}

}  // namespace qm::text
