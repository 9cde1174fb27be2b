#pragma once
// Replaces a file in one step: the new contents go to a temporary file in the same directory,
// are synced, and are renamed over the target. On any failure the target is left as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>

namespace tls::platform::io {

class AtomicFileWriter {
 public:
  // The producer writes into a buffer first; a failure of the producer is rethrown unchanged and
  // nothing is written. Creates missing parent directories. Symbolic links to the target are
  // followed. A new file gets the mode 0666 less the umask; a replaced one keeps its mode.
  // IOException on any other failure (a directory as target included).
  static void write(const std::filesystem::path& target, const std::function<void(std::ostream&)>& produce);
  static void write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
};

}  // namespace tls::platform::io
