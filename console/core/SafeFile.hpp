#pragma once

// File writes of the console. Secrets (qh.pwd, Quayhand.ini) are written
// atomically with mode 0600; files on the share are rewritten in place so
// that their inode, owner and the updater's advisory lock stay valid. Both
// refuse to follow a symbolic link at the target.

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// Creates path and every missing parent folder (mode 0755). Throws std::system_error.
void makeDirs(const std::string& path);
// Temp file in the same folder, fsync, fchmod, rename over path. The mode is
// `mode` for a new file; an existing file keeps its mode unless forceMode.
// A symlink at path is replaced, never followed. Parents are created.
void writeAtomic(const std::string& path, std::string_view bytes, mode_t mode, bool forceMode = true);
// Opens path with O_NOFOLLOW (created with createMode), truncates and writes.
void writeInPlace(const std::string& path, std::string_view bytes, mode_t createMode);

bool fileExists(const std::string& path);  // anything at path (no symlink following for dangling links)
bool isDirectory(const std::string& path);
std::optional<std::string> readFile(const std::string& path);
// Removes a file; a missing file is no error. Throws std::system_error otherwise.
void removeFile(const std::string& path);

// True when path (which need not exist) lies inside base after resolving
// every symbolic link of base and of path's existing parent folders.
bool isWithin(const std::string& base, const std::string& path);

}  // namespace qh
