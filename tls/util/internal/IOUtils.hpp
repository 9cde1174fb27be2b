#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>

namespace nl::morvane::ssl::util::internal {

// File writing. A file is replaced in one step (a temporary file beside it, renamed over it), so a
// failed write leaves an existing file exactly as it was instead of truncated.
class IOUtils final {
 public:
  IOUtils() = delete;

  // Writes into the open output stream; may fail with any error.
  using Consumer = std::function<void(std::ostream&)>;

  // Creates the parent directory of the path with every missing ancestor. IOException on failure.
  static void createDirectoriesIfAbsent(const std::filesystem::path& path);
  // The file holds exactly the bytes afterwards. An I/O failure becomes GenericIOException with the
  // failure as cause; other failures pass unchanged.
  static void write(const std::filesystem::path& path, std::span<const std::uint8_t> data);
  // Hands an output stream on the file to the consumer. Every failure, the consumer's included,
  // becomes GenericIOException with the failure as cause.
  static void write(const std::filesystem::path& path, const Consumer& consumer);
};

}  // namespace nl::morvane::ssl::util::internal
