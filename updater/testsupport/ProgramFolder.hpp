#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updater::testsupport {

// One log entry of Novalift.log: the time stamp and everything after ": " up to the next line
// that begins with a time stamp (messages may hold line breaks, which stay in `message`).
struct LogEntry {
  std::string stamp;
  std::string message;
};

// Splits log text into entries (see LogEntry). Text before the first stamp is dropped.
std::vector<LogEntry> SplitLog(std::string_view text);

// A program folder for one test: made with mkdtemp under $TMPDIR (or /tmp); its name contains
// a blank and a "'" so that quoting faults show. Removed with everything in it at the end.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder as text, ending in "/" (the form AppDir has).
  std::string Dir() const { return path_.string() + "/"; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

  // Copies a built binary into the folder under `name` (a copy, not a link: the programs
  // resolve their own path), mode 0755. Returns the new path.
  std::filesystem::path CopyBinary(const std::filesystem::path& source, std::string_view name) const;
  // Writes Novalift.ini from `text`, as given.
  void WriteIni(std::string_view text) const { Write("Novalift.ini", text); }
  // Writes a file (parents created) with the given mode; returns its path.
  std::filesystem::path Write(std::string_view relative, std::string_view bytes, unsigned mode = 0644) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  std::string LogText() const;  // "" when there is no log
  std::vector<LogEntry> Log() const { return SplitLog(LogText()); }
  std::vector<std::string> LogMessages() const;

  // Modification time in whole seconds; sets it (atime left alone).
  int64_t MTime(std::string_view relative) const;
  void SetMTime(std::string_view relative, int64_t seconds) const;
  unsigned Mode(std::string_view relative) const;  // st_mode & 07777
  ino_t Inode(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace updater::testsupport
