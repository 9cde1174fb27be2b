#pragma once
// Novalift.ini, held open under an exclusive advisory lock for the whole run and
// rewritten in place through that descriptor (a new inode would lose the lock).
#include <string>

#include "updater/common/UniqueFd.hpp"
#include "updater/novalift/IniFile.hpp"

namespace UpdateEinstellungen {

class SettingsFile {
 public:
  // Throws std::runtime_error when the file is missing, unreadable or locked elsewhere.
  static SettingsFile Open(const std::string& folder);

  const IniFile& Ini() const { return ini_; }
  // Every change is written to disk at once.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteDate(std::string_view section, std::string_view key, int64_t epoch, int64_t offset);
  void DeleteKey(std::string_view section, std::string_view key);
  void Save();

  const std::string& Path() const { return path_; }

 private:
  SettingsFile(updater::UniqueFd fd, std::string path, IniFile ini)
      : fd_(std::move(fd)), path_(std::move(path)), ini_(std::move(ini)) {}
  updater::UniqueFd fd_;
  std::string path_;
  IniFile ini_;
};

}  // namespace UpdateEinstellungen
