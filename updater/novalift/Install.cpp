// Download, verification, installation and the unpacking of delivered archives.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "updater/codec/Bzip2Decode.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/codec/SafePath.hpp"
#include "updater/codec/TarReader.hpp"
#include "updater/codec/ZipReader.hpp"
#include "updater/common/FdIo.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/common/UniqueFd.hpp"
#include "updater/novalift/UpdateEinstellungen.hpp"
#include "updater/novalift/UpdateRoutinen.hpp"

namespace UpdateRoutinen {
namespace fs = std::filesystem;
using updater::UniqueFd;

namespace {

const char* const kRetry =
    "Vermutlich ist ein Fehler beim Download aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung.";

// Something stands at `path`, a dangling link too (lstat).
bool EntryExists(const std::string& path) {
  struct stat sb;
  return ::lstat(path.c_str(), &sb) == 0;
}

// Creates `path` afresh; a link or file standing there is removed first, never followed.
UniqueFd CreateFresh(const std::string& path, mode_t mode = 0666) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno("unlink " + path);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) ThrowErrno("open " + path);
  return fd;
}

void WriteAll(int fd, const char* data, size_t size) {
  if (updater::WriteFully(fd, data, size) != 0) ThrowErrno("write");
}

void CloseChecked(UniqueFd& fd, const std::string& path) {
  int err = fd.Close();
  if (err != 0) {
    errno = err;
    ThrowErrno("close " + path);
  }
}

// Digest of what stands at `path`: empty when nothing does. A link is read through (only to
// compare; a new version replaces the link itself by rename); anything that is no regular file
// counts as present and different.
std::string ExistingDigest(const std::string& path, bool& exists) {
  struct stat sb;
  exists = ::lstat(path.c_str(), &sb) == 0;
  if (!exists || ::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return "";
  return MD5OfFile(path);
}

// A file written beside its final name, put in place by one rename.
class PendingFile {
 public:
  explicit PendingFile(const std::string& finalPath) : final_(finalPath), temp_(finalPath + ".nl-XXXXXX") {
    fd_.Reset(::mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd_) ThrowErrno("mkstemp " + temp_);
    // The mode a newly created file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_.Get(), 0666 & ~mask) != 0) ThrowErrno("chmod " + temp_);
  }
  ~PendingFile() {
    if (!done_) ::unlink(temp_.c_str());
  }
  int Fd() const { return fd_.Get(); }
  void Commit() {
    CloseChecked(fd_, temp_);
    if (::rename(temp_.c_str(), final_.c_str()) != 0) ThrowErrno("rename " + temp_);
    done_ = true;
  }

 private:
  std::string final_, temp_;
  UniqueFd fd_;
  bool done_ = false;
};

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
  return rc == 0 ? 0 : 1;  // stop at the first entry that cannot be removed
}

void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool IsKeptPacked(const std::string& lowerName) {
  return lowerName == "homedir.tar.bz2" || lowerName == "webdir.tar.bz2" || lowerName == "filora.tar.bz2" ||
         lowerName == "varnokweb.tar.bz2";
}

// Where an archive member lands; nullopt (logged) when it would leave the folder.
std::optional<std::string> MemberPath(Runtime& rt, const std::string& archive, const std::string& name) {
  auto p = updater::ResolveInside(rt.WorkDir, name);
  if (!p) {
    LogMessage(rt, "Ungültiger Pfad im Archiv \"" + archive + "\": " + name);
    return std::nullopt;
  }
  return p->string();
}

void AppendMember(Runtime& rt, TUpdater& u, const std::string& relName, const std::string& expected,
                  const std::string& actual, int64_t fileDate) {
  auto m = TFileUpdate::CreateMember(rt, u, relName);
  m->Md5Expected = expected;
  m->Md5Actual = actual;
  m->FileDate = fileDate;
  u.Files.push_back(std::move(m));
}

void CarryOutDeleteList(Runtime& rt, TFileUpdate& f) {
  std::string text = ReadFileText(f.Target);
  std::string folder = f.Target.substr(0, f.Target.rfind('/') + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos)
      pos = text.size();
    else
      pos = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    if (updater::Trim(line).empty()) continue;
    std::string path = folder + (line[0] == '/' ? line.substr(1) : line);
    if (!InAppDir(rt, path)) {
      LogMessage(rt, "Ungültiger Pfad in der Löschliste: " + line);
      continue;
    }
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0) continue;
    if (S_ISDIR(sb.st_mode)) {
      LogMessage(rt, "Lösche Verzeichnis " + path);
      RemoveTree(path);
    } else {
      LogMessage(rt, "Lösche Datei " + path);
      ::unlink(path.c_str());
    }
  }
}

}  // namespace

void SetFileTime(const std::string& path, int64_t mtime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(mtime);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) ThrowErrno("utimensat " + path);
}

DecompressResult DecompressTo(Runtime& rt, int inFd, const std::string& tmp, const std::string& target,
                              const std::optional<std::string>& digest, uint64_t maxOutput) {
  std::string md5;
  try {
    if (inFd < 0) throw UpdateError("kein Inhalt");
    ForceFileDir(tmp);
    UniqueFd out = CreateFresh(tmp);
    md5 = updater::Bzip2DecodeToFd(inFd, out.Get(), maxOutput).md5;
    CloseChecked(out, tmp);
  } catch (const std::exception&) {
    LogMessage(rt, "Die Update-Datei \"" + target + "\" konnte nicht dekomprimiert werden.\n\r" + kRetry);
    return DecompressResult::Failed;
  }
  // An empty expected digest never verifies.
  if (digest && (digest->empty() || md5 != *digest)) {
    LogMessage(rt, "Die Update-Datei \"" + target + "\" konnte nicht verifiziert werden.\n\r" + kRetry);
    return DecompressResult::Failed;
  }
  if (tmp != target) {
    try {
      // One rename replaces the target atomically; deleting first would leave a gap.
      struct stat sb;
      if (::lstat(target.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        LogMessage(rt, "Datei kann nicht gelöscht werden: " + target + " (" + std::to_string(EISDIR) + ")");
      if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        LogMessage(rt,
                   "Datei kann nicht umbenannt werden: " + tmp + " => " + target + " (" + std::to_string(err) + ")");
        return DecompressResult::PlaceFailed;
      }
    } catch (const std::exception&) {
      LogMessage(rt, "Fehler beim Umbenennen der Datei \"" + tmp + "\" in \"" + target +
                         "\".\n\r\n\rBitte wiederholen Sie die Aktualisierung.");
      return DecompressResult::Failed;
    }
  }
  return DecompressResult::Placed;
}

bool Download(Runtime& rt, TFileUpdate& f) {
  std::string tmp = f.Target + ".tmp";
  if (EntryExists(tmp)) {
    std::string d = MD5OfFile(tmp);
    if (!f.Md5Expected.empty() && f.Md5Expected == d) {
      LogMessage(rt, "Datei bereits vorhanden: " + tmp);
      return true;
    }
    LogMessage(rt, "Geänderte Prüfsumme: " + tmp + ", soll:" + f.Md5Expected + ", ist:" + d);
  }
  std::string name = f.Name;
  std::string encoded;
  for (char c : name) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  std::string url = BaseUrl(rt) + encoded + ".bz2." + f.Md5Expected;
  auto client = UpdateEinstellungen::NewHttpClient(rt);
  client->Get(url);
  for (int rep = 0; (client->Status() == 400 || client->Status() == 500) && rep < 3; ++rep) {
    LogMessage(rt, "Wiederhole Download: (" + std::to_string(client->Status()) + "): " + LoggableUrl(url));
    rt.Sleep->SleepMs(1000);
    client = UpdateEinstellungen::NewHttpClient(rt);
    client->Get(url);
  }
  if (client->Status() != 200) {
    LogMessage(rt,
               "Update-Dateien konnten nicht geholt werden\n\rHTTP-Fehlercode: " + std::to_string(client->Status()) +
                   "\r\nHTTP-Fehlertext: " + client->StatusText() + "\r\nURL: " + LoggableUrl(url));
    return false;
  }
  if (DecompressTo(rt, client->BodyFd(), tmp, tmp, f.Md5Expected) != DecompressResult::Placed) return false;
  SetFileTime(tmp, f.FileDate);
  return true;
}

bool Install(Runtime& rt, TFileUpdate& f) {
  std::string tmp = f.Target + ".tmp";
  try {
    if (::rename(tmp.c_str(), f.Target.c_str()) != 0) return false;
    if (updater::EndsWithIgnoreCase(f.Target, ".tar.bz2")) {
      if (::chmod(f.Target.c_str(), 0644) != 0) ThrowErrno("chmod");
    } else if (updater::EndsWithIgnoreCase(f.Target, ".sh") || updater::EndsWithIgnoreCase(f.Target, ".lx")) {
      if (::chmod(f.Target.c_str(), 0755) != 0) ThrowErrno("chmod");
    }
    SetFileTime(f.Target, f.FileDate);
  } catch (const std::exception& e) {
    LogMessage(rt, "Fehler beim Speichern der Datei \"" + tmp + "\" nach \"" + f.Target + "\". (" + e.what() +
                       ")\n\r\n\rVor der weiteren Benutzung des Programms muss das Problem behoben und die "
                       "Aktualisierung wiederholt werden!");
    return false;
  }
  AfterInstall(rt, f);
  return true;
}

void AfterInstall(Runtime& rt, TFileUpdate& f) {
  std::string lower = updater::AsciiLower(f.Name);
  if (updater::EndsWithIgnoreCase(lower, ".up")) {
    UnpackUp(rt, *f.Owner, f.Name);
  } else if (updater::EndsWithIgnoreCase(lower, ".tar.bz2")) {
    if (!IsKeptPacked(lower)) UnpackTarBz2(rt, *f.Owner, f.Name);
  } else if (lower == "delete") {
    CarryOutDeleteList(rt, f);
  }
}

void UnpackUp(Runtime& rt, TUpdater& u, const std::string& path) {
  updater::ZipReader zip(InWorkDir(rt, path));
  const auto& entries = zip.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const updater::ZipEntry& e = entries[i];
    if (e.isFolder || e.isSymlink) continue;
    std::string rel = updater::AsciiLower(e.name);
    auto abs = MemberPath(rt, path, rel);
    if (!abs) continue;
    bool exists = false;
    std::string oldMd5 = ExistingDigest(*abs, exists);
    std::string newMd5 = zip.Md5(i);
    if (exists && oldMd5 == newMd5) continue;
    int64_t fileDate = updater::LocalFieldsToFileTime(e.time, rt.Offset());
    std::string relName = fs::path(rel).lexically_normal().string();
    if (!exists) ForceFileDir(*abs);
    // A file that exists gets the new contents beside it; installing puts them in place.
    std::string written = exists ? *abs + ".tmp" : *abs;
    PendingFile out(written);
    zip.Read(i, [&](const char* d, size_t n) { WriteAll(out.Fd(), d, n); });
    out.Commit();
    if (exists) AppendMember(rt, u, relName, newMd5, oldMd5, fileDate);
    SetFileTime(written, fileDate);
  }
}

void UnpackTarBz2(Runtime& rt, TUpdater& u, const std::string& path) {
  UniqueFd in(::open(InWorkDir(rt, path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) ThrowErrno("open " + path);
  // Decoded completely first, so a damaged archive changes nothing.
  std::FILE* tarFile = std::tmpfile();
  if (!tarFile) ThrowErrno("tmpfile");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> tarGuard(tarFile, std::fclose);
  int tarFd = ::fileno(tarFile);
  updater::Bzip2DecodeToFd(in.Get(), tarFd);
  ::lseek(tarFd, 0, SEEK_SET);
  updater::TarReader tar(tarFd);
  updater::TarEntry e;
  while (tar.Next(e)) {
    if (e.type == updater::TarEntryType::Other) continue;
    // "./", the folder an archive of "." starts with, exists already.
    if (e.type == updater::TarEntryType::Directory && fs::path(e.name).lexically_normal() == fs::path(".")) continue;
    auto abs = MemberPath(rt, path, e.name);
    if (!abs) continue;
    if (e.type == updater::TarEntryType::Directory) {
      std::error_code ec;
      fs::create_directories(*abs, ec);
      continue;
    }
    if (e.type == updater::TarEntryType::Symlink) {
      ::unlink(abs->c_str());
      (void)::symlink(e.linkTarget.c_str(), abs->c_str());
      continue;
    }
    bool exists = false;
    std::string oldMd5 = ExistingDigest(*abs, exists);
    int64_t fileDate = updater::ServerTimeToFileTime(e.mtime, rt.Offset());
    if (!exists) ForceFileDir(*abs);
    std::string written = exists ? *abs + ".tmp" : *abs;
    // The contents go beside the final name and are put in place only when they differ.
    PendingFile out(written);
    updater::Md5 md5;
    tar.ReadData([&](const char* d, size_t n) {
      md5.Update(d, n);
      WriteAll(out.Fd(), d, n);
    });
    std::string newMd5 = md5.HexDigest();
    if (exists && oldMd5 == newMd5) continue;  // the pending file is removed
    if (::fchmod(out.Fd(), e.mode & 0777) != 0) ThrowErrno("chmod " + written);
    out.Commit();
    SetFileTime(written, fileDate);
    if (exists) AppendMember(rt, u, fs::path(e.name).lexically_normal().string(), newMd5, oldMd5, fileDate);
  }
}

}  // namespace UpdateRoutinen
