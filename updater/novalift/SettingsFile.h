#pragma once
// Novalift.ini, held open under an exclusive advisory lock for the whole run and
// rewritten in place through that descriptor (a new inode would lose the lock).
#include <string>

#include "IniFile.h"

namespace UpdateEinstellungen {

class SettingsFile {
public:
  // Throws std::runtime_error when the file is missing, unreadable or locked elsewhere.
  static SettingsFile Open(const std::string& folder);
  SettingsFile(SettingsFile&& o) noexcept;
  SettingsFile& operator=(SettingsFile&& o) noexcept;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  ~SettingsFile();

  const IniFile& Ini() const { return Ini_; }
  // Every change is written to disk at once.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteDate(std::string_view section, std::string_view key, int64_t epoch, int64_t offset);
  void DeleteKey(std::string_view section, std::string_view key);
  void Save();

  const std::string& Path() const { return Path_; }

private:
  SettingsFile(int fd, std::string path, IniFile ini) : Fd_(fd), Path_(std::move(path)), Ini_(std::move(ini)) {}
  int Fd_ = -1;
  std::string Path_;
  IniFile Ini_;
};

}  // namespace UpdateEinstellungen
