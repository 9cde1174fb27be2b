#include "tls/util/internal/IOUtils.hpp"

#include <ios>
#include <system_error>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/io/AtomicFileWriter.hpp"

namespace nl::morvane::ssl::util::internal {

namespace fs = std::filesystem;
using tls::platform::IOException;
using tls::platform::io::AtomicFileWriter;

void IOUtils::createDirectoriesIfAbsent(const fs::path& path) {
  fs::path parent = path.parent_path();
  if (parent.empty()) return;  // a bare file name lives in the working directory
  std::error_code error;
  // The error_code form does not throw. A failed test counts as "not a directory", and
  // create_directories below then sets the error anew and decides.
  if (fs::is_directory(parent, error)) return;
  fs::create_directories(parent, error);
  if (error) {
    throw IOException("Unable to create the directory " + parent.string() + ": " + error.message());
  }
}

void IOUtils::write(const fs::path& path, std::span<const std::uint8_t> data) {
  try {
    createDirectoriesIfAbsent(path);
    AtomicFileWriter::write(path, data);
  } catch (const IOException&) {
    throw exception::GenericIOException(std::current_exception());
  } catch (const fs::filesystem_error&) {
    throw exception::GenericIOException(std::current_exception());
  } catch (const std::ios_base::failure&) {
    throw exception::GenericIOException(std::current_exception());
  }
}

void IOUtils::write(const fs::path& path, const Consumer& consumer) {
  try {
    createDirectoriesIfAbsent(path);
    AtomicFileWriter::write(path, [&](std::ostream& out) { consumer(out); });
  } catch (...) {
    throw exception::GenericIOException(std::current_exception());
  }
}

}  // namespace nl::morvane::ssl::util::internal
