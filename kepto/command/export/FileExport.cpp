#include "kepto/command/export/FileExport.hpp"

#include "tls/util/internal/UriUtils.hpp"

namespace nl::morvane::kepto::command::exports {

const std::filesystem::path& FileExport::getCurrentDirectory() {
  static const std::filesystem::path currentDirectory = std::filesystem::current_path();
  return currentDirectory;
}

std::optional<std::filesystem::path> FileExport::getDestination() const {
  if (!destination) return std::nullopt;
  // Read as a path reads it: a run of slashes is one, and a slash at the end names nothing more,
  // so "out/" is the file "out" in the single-file mode and the report shows no doubled slash.
  std::string text;
  for (char c : *destination) {
    if (c != '/' || text.empty() || text.back() != '/') text += c;
  }
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

std::string FileExport::reformatFileName(std::string_view fileName) {
  std::string out;
  out.reserve(fileName.size());
  bool inRun = false;
  for (char c : fileName) {
    if (c == '.' || c == '\\') {
      if (!inRun) out += '-';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  return out;
}

std::filesystem::path FileExport::getOutputDirectory() const {
  return getDestination().value_or(getCurrentDirectory());
}

std::string FileExport::getBaseName(const std::string& url) {
  return reformatFileName(ssl::util::internal::UriUtils::extractHost(url).value_or(""));
}

}  // namespace nl::morvane::kepto::command::exports
