#include "updater/helvar/ReplaceListedFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "updater/common/FdIo.hpp"
#include "updater/common/FileLock.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/common/UniqueFd.hpp"

namespace updater::helvar {

namespace fs = std::filesystem;

namespace {

constexpr int kLockRounds = 20;
constexpr std::chrono::milliseconds kLockPause{1000};
const char kList[] = "Novalift.lst";
const char kLog[] = "Novalift.log";

struct SystemFailure : std::runtime_error {
  explicit SystemFailure(int err) : std::runtime_error(ErrorText(err)) {}
};

std::string Resolve(const Env& env, const std::string& name) {
  return (env.workDir / name).string();
}

std::string ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw SystemFailure(errno);
  std::string text;
  if (int err = ReadToEnd(fd.Get(), text)) throw SystemFailure(err);
  return text;
}

// Candidates in list order: every line that is not blank, "@" or "#", whose side file exists
// and is not empty.
std::vector<std::string> ReadCandidates(const Env& env) {
  const std::string text = ReadWholeFile(Resolve(env, kList));
  std::vector<std::string> candidates;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = Trim(std::string_view(text).substr(pos, eol - pos));
    pos = eol + 1;
    if (line.empty() || line[0] == '@' || line[0] == '#') continue;
    // A target listed twice is taken once: a second lock on it would conflict with our own.
    if (std::find(candidates.begin(), candidates.end(), line) != candidates.end()) continue;
    struct stat st;
    if (::stat(Resolve(env, line + ".tmp").c_str(), &st) == 0 && st.st_size > 0) candidates.push_back(line);
  }
  return candidates;
}

// A target held for the copy phase. A symbolic link that points nowhere is held without a
// descriptor: nothing can lock what it names, and the rename replaces the link itself.
struct TargetHold {
  FileLock lock;
  bool held = false;
};

// Existing targets are opened read-only: a running executable cannot be opened for writing, and
// the lock is all this phase needs (a fifo at the name is opened without waiting for a writer).
// A missing target is created empty (and stays when the phase fails); O_EXCL, so that nothing
// is ever created through a link that points elsewhere.
TargetHold OpenTarget(const std::string& path, int& error) {
  TargetHold h;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    h.lock = FileLock::TryOpen(path, O_RDONLY | (S_ISFIFO(st.st_mode) ? O_NONBLOCK : 0));
  } else if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    h.held = true;
    return h;
  } else {
    h.lock = FileLock::TryOpen(path, O_RDWR | O_CREAT | O_EXCL, 0644);
  }
  h.held = static_cast<bool>(h.lock);
  error = h.lock.Error();
  return h;
}

void FsyncFolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.Get());
}

// Puts target + ".tmp" in place of target with one rename, so that the target is never torn
// and a crash leaves either the old or the new file. The side file first gets the target's
// owner (when allowed) and mode; its modification time is what the target ends up with. Only
// a regular side file is put in place: a link or a folder there would replace the target with
// something other than the new contents. `targetFd` is -1 for a target without a descriptor.
void ReplaceOne(const std::string& target, int targetFd) {
  const std::string tmp = target + ".tmp";
  FileLock side = FileLock::TryOpen(tmp, O_RDONLY | O_NOFOLLOW);
  if (!side) throw SystemFailure(side.Error());
  struct stat mine;
  if (::fstat(side.Fd(), &mine) != 0) throw SystemFailure(errno);
  if (!S_ISREG(mine.st_mode)) throw SystemFailure(S_ISDIR(mine.st_mode) ? EISDIR : EINVAL);
  if (::fsync(side.Fd()) != 0) throw SystemFailure(errno);
  struct stat old;
  if (targetFd >= 0) {
    if (::fstat(targetFd, &old) != 0) throw SystemFailure(errno);
    if (S_ISREG(old.st_mode)) {
      if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
          ::fchown(side.Fd(), old.st_uid, old.st_gid) != 0 && errno != EPERM)
        throw SystemFailure(errno);
      // After fchown, because a change of owner clears set-user and set-group bits.
      if (::fchmod(side.Fd(), old.st_mode & 07777) != 0) throw SystemFailure(errno);
    }
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) throw SystemFailure(errno);
  FsyncFolderOf(target);
}

}  // namespace

bool WriteLogLine(const Env& env, const std::string& text) {
  try {
    const std::string line = LogStamp(env.clock->Now(), env.clock->OffsetAtStart()) + ": (Helvar) " + text + "\n";
    UniqueFd fd(::open(Resolve(env, kLog).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd || WriteFully(fd.Get(), line.data(), line.size()) != 0) return false;
    return fd.Close() == 0;
  } catch (...) {
    return false;
  }
}

void ReplaceListedFiles(const Env& env) {
  const std::vector<std::string> candidates = ReadCandidates(env);

  // Lock phase: each round opens only what is still without a handle.
  std::vector<TargetHold> holds(candidates.size());
  std::string details;
  bool failed = false;
  for (int round = 0; round < kLockRounds; ++round) {
    details.clear();
    failed = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (holds[i].held) continue;
      int error = 0;
      TargetHold h = OpenTarget(Resolve(env, candidates[i]), error);
      if (!h.held) {
        if (failed) details += "\r\n";
        details += "\"" + candidates[i] + "\". (" + ErrorText(error) + ")";
        failed = true;
      } else {
        holds[i] = std::move(h);
      }
    }
    if (!failed) break;
    env.sleep(kLockPause);
  }
  if (failed) {
    WriteLogLine(env, "Sperrfehler:\r\n" + details);
    return;
  }

  bool anyFailed = false;
  for (size_t i = 0; i < candidates.size(); ++i) {
    try {
      ReplaceOne(Resolve(env, candidates[i]), holds[i].lock.Fd());
      WriteLogLine(env, "Datei aktualisiert: " + candidates[i]);
    } catch (const std::exception& e) {
      anyFailed = true;
      WriteLogLine(env, "Fehler beim Speichern der Datei \"" + candidates[i] + "\". (" + e.what() + ")");
    }
  }
  if (!anyFailed && ::unlink(Resolve(env, kList).c_str()) != 0 && errno != ENOENT) throw SystemFailure(errno);
}

void RunHelvar(const Env& env) {
  try {
    struct stat st;
    if (::stat(Resolve(env, kList).c_str(), &st) != 0) return;
    ReplaceListedFiles(env);
  } catch (const std::exception& e) {
    WriteLogLine(env, std::string("Fehler: ") + e.what());
  } catch (...) {
    WriteLogLine(env, "Fehler: ?");
  }
}

}  // namespace updater::helvar
