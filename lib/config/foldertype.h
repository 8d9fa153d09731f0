#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::config {

// What a folder does with changes: exchange them both ways, only send local
// ones, or only take remote ones.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kSendReceive.
enum class FolderType : int64_t {
  kSendReceive = 0,
  kSendOnly = 1,
  kReceiveOnly = 2,
};

Error UnmarshalText(FolderType& v, std::string_view text);  // never fails
void MarshalText(const FolderType& v, std::string& out);    // appends
std::string String(const FolderType& v);
constexpr std::string_view TypeName(const FolderType*) {
  return "FolderType";
}

}  // namespace qm::config
