#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace updater {

// True when `p` lies strictly below `base`: the lexically normalised absolute forms say so, and
// the real folder that holds p (symbolic links followed, as far as it exists) lies inside the
// real base. The last component of p itself is not followed: callers replace it by rename or
// create it with O_NOFOLLOW. Relative paths are taken against the working directory.
bool InsideFolder(const std::filesystem::path& base, const std::filesystem::path& p);

// Resolves a relative `name` (as stored in an archive or listed in a file) inside `base`.
// Refused (nullopt): an empty name, an absolute name, a name whose ".." segments leave base, a
// name that is base itself, and a name whose folder leads outside base through a symbolic link.
// The result is the normalised absolute path; write through it, not through base/name.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& base, std::string_view name);

}  // namespace updater
