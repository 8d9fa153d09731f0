#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/error.h"

// Operating-system services, with one implementation for POSIX systems
// (os_posix.cc) and one for Windows (os_win32.cc). Texts are UTF-8 on both.
namespace qm::platform {

// The program's arguments after its own path, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// The path of the running executable, or "" when the system does not say.
std::string ExecutablePath();

// The value of an environment variable, if it is set (on Windows names are
// not case-sensitive).
std::optional<std::string> Getenv(std::string_view name);

// The host name, or an error.
Result<std::string> Hostname();

// A look at the first bytes of a text that is read whole, before the rest
// is read: a text whose first bytes already show that it cannot be read
// fails at once with the check's error, instead of after all of it (a
// sparse file of gigabytes, or /dev/zero, is never held in memory). Called
// with the first kHeadBytes of a text that has at least that many.
using HeadCheck = std::function<Error(std::string_view head)>;
inline constexpr size_t kHeadBytes = 64 * 1024;

// The whole content of a file. Errors name the operation and the file:
// "open <path>: <system message>" or "read <path>: <system message>"; or the
// check's error.
Result<std::string> ReadFile(const std::string& path, const HeadCheck* check = nullptr);

// The read error of a regular file that another process cut short or
// rewrote while it was read: what was read is a torn copy, not the file.
inline Error FileChangedError(std::string_view path) {
  return Error("read " + std::string(path) + ": the file changed while it was read");
}

// Standard input to its end, read into a buffer that starts small and grows.
Result<std::string> ReadStdin(const HeadCheck* check = nullptr);

enum class StdStream { kOut, kErr };

// Writes all of data to a standard stream, byte for byte (no newline
// translation on any system). Returns the system's error text on failure.
Error WriteAll(StdStream stream, std::string_view data);

// Puts the standard streams into the mode the program needs (binary on
// Windows). Called once at start.
void InitStdStreams();

// The last element of a path (after the last separator of the system).
std::string_view BaseName(std::string_view path);

}  // namespace qm::platform
