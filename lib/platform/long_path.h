#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm::platform {

// Windows opens a path of kMaxPath UTF-16 units or more (the terminating
// NUL counted) only in its extended-length form, "\\?\C:\..." or
// "\\?\UNC\server\share\...", unless the program declares itself long-path
// aware (its manifest does) and the system allows it (a registry setting
// that is off by default). The extended form is taken literally: no "." or
// ".." is resolved, "/" is no separator and no current directory applies,
// so the path must be made absolute and clean before it gets the prefix.
inline constexpr size_t kMaxPath = 260;

// The absolute form of a path as the system would resolve it (on Windows,
// GetFullPathNameW: the current directory, a drive's own current directory,
// "." and "..", "/"), or "" when it cannot tell.
using FullPathFn = std::function<std::string(std::string_view path)>;

// The path to open for path (UTF-8, as given): path itself when it is short
// enough for the system to open as it is, or is already a device or
// extended-length path ("\\?\", "\\.\", "\??\"); otherwise its full form
// (full_path is asked for a relative path, and for a long one, so that it is
// resolved as the system resolves it), cleaned, with the prefix.
std::string LongPathForm(std::string_view path, const FullPathFn& full_path);

}  // namespace qm::platform
