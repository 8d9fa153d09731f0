#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::fs {

// The kind of file system behind a folder: a real directory, or an in-memory
// tree used for testing.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kBasic.
enum class FilesystemType : int64_t {
  kBasic = 0,
  kFake = 1,
};

Error UnmarshalText(FilesystemType& v, std::string_view text);  // never fails
void MarshalText(const FilesystemType& v, std::string& out);    // appends
std::string String(const FilesystemType& v);
constexpr std::string_view TypeName(const FilesystemType*) {
  return "FilesystemType";
}

}  // namespace qm::fs
