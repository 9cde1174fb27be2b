#include "updater/testsupport/ProgramFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/common/TimeFormat.hpp"

namespace updater::testsupport {

namespace fs = std::filesystem;

std::vector<LogEntry> SplitLog(std::string_view text) {
  std::vector<LogEntry> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // The LF stays with its line; a last line without one runs to the end of the text.
    size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    std::string_view line = text.substr(pos, next - pos);
    size_t stampLen = 0;
    if (StartsWithLogStamp(line, &stampLen)) {
      // For "8-3-26 07:05:09: first" the stamp is 15 characters long, so the message starts at 17,
      // past the colon and blank.
      entries.push_back({std::string(line.substr(0, stampLen)), std::string(line.substr(stampLen + 2))});
    } else if (!entries.empty()) {
      // A line without a stamp continues the previous message, with its line break kept.
      entries.back().message += line;
    }
    pos = next;
  }
  // Each entry ends in the LF that LogMessage writes; drop it, keep breaks inside.
  for (LogEntry& e : entries)
    if (!e.message.empty() && e.message.back() == '\n') e.message.pop_back();
  return entries;
}

ProgramFolder::ProgramFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  // mkdtemp replaces the six X in place, so the template must be a writable string, which
  // afterwards holds the real name.
  std::string tmpl = base + "/prog dir 'x-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  path_ = tmpl;
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so that removal works.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path ProgramFolder::CopyBinary(const fs::path& source, std::string_view name) const {
  fs::path dest = path_ / name;
  fs::copy_file(source, dest, fs::copy_options::overwrite_existing);
  fs::permissions(dest, static_cast<fs::perms>(0755));
  return dest;
}

// `relative` must not start with "/", because joining an absolute path discards the folder. The
// mode is set after the stream has closed and applies exactly, whatever the umask is.
fs::path ProgramFolder::Write(std::string_view relative, std::string_view bytes, unsigned mode) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + file.string());
  }
  fs::permissions(file, static_cast<fs::perms>(mode));
  return file;
}

std::string ProgramFolder::Read(std::string_view relative) const {
  std::ifstream f(path_ / relative, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + (path_ / relative).string());
  std::ostringstream s;
  // An empty file sets the fail bit of `s`, yet str() still returns the empty string.
  s << f.rdbuf();
  return s.str();
}

// lstat makes a dangling link count as existing.
bool ProgramFolder::Exists(std::string_view relative) const {
  struct stat st;
  return ::lstat((path_ / relative).c_str(), &st) == 0;
}

std::string ProgramFolder::LogText() const {
  return Exists("Novalift.log") ? Read("Novalift.log") : std::string();
}

std::vector<std::string> ProgramFolder::LogMessages() const {
  std::vector<std::string> out;
  for (const LogEntry& e : Log()) out.push_back(e.message);
  return out;
}

static struct stat StatOf(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("stat " + p.string() + ": " + std::strerror(errno));
  return st;
}

int64_t ProgramFolder::MTime(std::string_view relative) const {
  return StatOf(path_ / relative).st_mtim.tv_sec;
}

void ProgramFolder::SetMTime(std::string_view relative, int64_t seconds) const {
  struct timespec times[2];
  // UTIME_OMIT leaves the access time as it is; slot 0 is access, slot 1 modification.
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, (path_ / relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat: " + std::string(std::strerror(errno)));
}

unsigned ProgramFolder::Mode(std::string_view relative) const {
  return StatOf(path_ / relative).st_mode & 07777;
}

ino_t ProgramFolder::Inode(std::string_view relative) const {
  return StatOf(path_ / relative).st_ino;
}

}  // namespace updater::testsupport
