#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/util/error.h"

// Path handling as pure functions over text. Each function takes the path
// flavour explicitly, so the Windows rules run (and are tested) on every
// system; the file systems use kNative.
namespace qm::fs {

enum class PathFlavor { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathFlavor kNative = PathFlavor::kWindows;
#else
inline constexpr PathFlavor kNative = PathFlavor::kPosix;
#endif

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (platform::Getenv; names are not case-sensitive on
// Windows).
EnvLookup SystemEnv();

// A fixed environment, for tests and tools: names match exactly for kPosix
// and ignoring ASCII case for kWindows, as the systems do.
EnvLookup FixedEnv(PathFlavor flavor, std::vector<std::pair<std::string, std::string>> vars);

char Separator(PathFlavor flavor);
bool IsSeparator(PathFlavor flavor, char c);

// Length of the leading volume name: "C:", "\\host\share", "\\?\C:",
// "\\.\UNC\host\share"; always 0 for kPosix.
size_t VolumeNameLength(PathFlavor flavor, std::string_view path);

// The shortest equivalent path by lexical processing: repeated separators,
// "." elements and ".." elements after a named element are removed; an empty
// result is ".". Windows paths get "\" separators and keep their volume.
std::string Clean(PathFlavor flavor, std::string_view path);

// All but the last element, cleaned ("." for a name without separator).
std::string Dir(PathFlavor flavor, std::string_view path);

// The last element, after trailing separators are dropped.
std::string Base(PathFlavor flavor, std::string_view path);

// Joins the non-empty elements with the separator and cleans the result. A
// Windows drive without separator ("C:") stays relative to that drive.
std::string Join(PathFlavor flavor, std::initializer_list<std::string_view> elems);

bool IsAbs(PathFlavor flavor, std::string_view path);

// Makes path absolute against cwd (itself absolute) and cleans it. Windows:
// "\x" takes the volume of cwd, "D:x" the current directory when cwd is on
// drive D, else the root of D.
std::string Abs(PathFlavor flavor, std::string_view path, std::string_view cwd);

// Checks that a name stays below the root and cleans it. Errors: "not a
// relative path".
Result<std::string> Canonicalize(PathFlavor flavor, std::string_view name);

// Windows: an absolute path not starting with "\\" gets the "\\?\" prefix,
// which lifts the length limit of file names; anything else is unchanged.
std::string LongFilenameSupport(PathFlavor flavor, std::string_view path);

// The user's home directory: HOME on POSIX; HomeDrive joined with HomePath,
// else UserProfile on Windows. Error: "no home directory found - set $HOME
// (or the platform equivalent)".
Result<std::string> HomeDir(PathFlavor flavor, const EnvLookup& env);

// "~" is the home directory; "~/rest" (or "~\rest" on Windows) is the home
// directory joined with the rest. Windows paths get "\" separators.
Result<std::string> ExpandTilde(PathFlavor flavor, std::string_view path, const EnvLookup& env);
Result<std::string> ExpandTilde(std::string_view path);

// The root directory of a basic file system for the folder path text: the
// directory part of the text with a separator appended, then tilde expansion
// (kept when it fails), then made absolute against cwd (when cwd is known,
// i.e. not empty), then the long-name prefix. Never fails and reads no disk.
std::string NormalizeRoot(PathFlavor flavor, std::string_view root, const EnvLookup& env,
                          std::string_view cwd);

// PATHEXT parsing: the extensions split at ";", lower-cased, empty ones left
// out.
std::vector<std::string> SplitPathExt(std::string_view value);

// Reads PATHEXT into the list used by WindowsFileMode for basic file
// information. Called once at start-up.
void ReadPathExt();
const std::vector<std::string>& PathExt();

}  // namespace qm::fs
