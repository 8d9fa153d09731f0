#pragma once

#include <memory>

#include "lib/fs/filesystem.h"

namespace qm::fs {

// Forwards every operation to inner, except Walk, which it performs itself
// through inner's Lstat and DirNames: entries in pre-order, names of a
// directory in ascending byte order, without recursion. A walk function error
// ends the walk and is returned; a failing Lstat or DirNames is passed to the
// walk function as its err.
std::shared_ptr<Filesystem> NewWalkFilesystem(std::shared_ptr<Filesystem> inner);

}  // namespace qm::fs
