#pragma once

#include <memory>
#include <string_view>

#include "lib/fs/filesystem.h"

namespace qm::fs {

// A file system whose every operation fails with err; Type and URI report
// the kind and root text that were asked for.
std::shared_ptr<Filesystem> NewErrorFilesystem(Error err, FilesystemType type,
                                               std::string_view uri);

}  // namespace qm::fs
