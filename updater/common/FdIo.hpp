#pragma once

#include <cstddef>
#include <string>

namespace updater {

// Writes all `size` bytes, retrying short writes and EINTR. Returns 0, or the errno value of the
// write that failed (errno keeps it too).
int WriteFully(int fd, const void* data, size_t size);

// Appends everything from the descriptor's current offset to its end to `into`, retrying EINTR.
// Returns 0, or the errno value of the read that failed (errno keeps it too).
int ReadToEnd(int fd, std::string& into);

}  // namespace updater
