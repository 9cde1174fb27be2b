#include "updater/novalift/SettingsFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "updater/common/FdIo.hpp"

namespace UpdateEinstellungen {
namespace {
std::runtime_error SysError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
}  // namespace

SettingsFile SettingsFile::Open(const std::string& folder) {
  std::string path = folder + "Novalift.ini";
  updater::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) throw SysError("Datei kann nicht geöffnet werden:", path);
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) throw SysError("Datei ist gesperrt:", path);
  std::string text;
  if (updater::ReadToEnd(fd.Get(), text) != 0) throw SysError("Datei kann nicht gelesen werden:", path);
  return SettingsFile(std::move(fd), path, IniFile::Parse(text));
}

void SettingsFile::Save() {
  std::string text = ini_.Serialize();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd_.Get(), text.data() + done, text.size() - done, off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SysError("Datei kann nicht geschrieben werden:", path_);
    }
    if (n == 0) throw std::runtime_error("Datei kann nicht geschrieben werden: " + path_);
    done += size_t(n);
  }
  if (::ftruncate(fd_.Get(), off_t(text.size())) != 0) throw SysError("Datei kann nicht gekürzt werden:", path_);
  ::fsync(fd_.Get());
}

void SettingsFile::WriteString(std::string_view s, std::string_view k, std::string_view v) {
  ini_.WriteString(s, k, v);
  Save();
}
void SettingsFile::WriteInteger(std::string_view s, std::string_view k, int64_t v) {
  ini_.WriteInteger(s, k, v);
  Save();
}
void SettingsFile::WriteDate(std::string_view s, std::string_view k, int64_t epoch, int64_t offset) {
  ini_.WriteDate(s, k, epoch, offset);
  Save();
}
void SettingsFile::DeleteKey(std::string_view s, std::string_view k) {
  ini_.DeleteKey(s, k);
  Save();
}

}  // namespace UpdateEinstellungen
