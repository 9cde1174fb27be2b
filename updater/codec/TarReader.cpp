/*
 * Walks a tar archive forward through libarchive and turns its headers into TarEntry values. The
 * constructor attaches the reader to the descriptor, Next() moves on and fills the entry, and
 * ReadData() then streams that entry's contents. They share the one handle in Impl, and libarchive
 * errors come out as CodecError.
 */
#include "updater/codec/TarReader.hpp"

#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "updater/codec/CodecError.hpp"

namespace updater {

// Owns the handle, so it is freed even when the TarReader constructor throws after creating it.
struct TarReader::Impl {
  struct archive* a = nullptr;
  ~Impl() {
    if (a) archive_read_free(a);
  }
  std::string Error() const {
    const char* s = archive_error_string(a);
    return s ? s : "unknown error";
  }
};

TarReader::TarReader(int fd) : impl_(std::make_unique<Impl>()) {
  impl_->a = archive_read_new();
  if (!impl_->a) throw CodecError("tar reader cannot start");
  archive_read_support_format_tar(impl_->a);
  // No bytes at all is an archive without entries, not an unknown format.
  archive_read_support_format_empty(impl_->a);
  if (archive_read_open_fd(impl_->a, fd, 10240) != ARCHIVE_OK)
    throw CodecError("cannot read tar archive: " + impl_->Error());
}

TarReader::~TarReader() = default;

bool TarReader::Next(TarEntry& out) {
  struct archive_entry* e = nullptr;
  int rc = archive_read_next_header(impl_->a, &e);
  if (rc == ARCHIVE_EOF) return false;
  // A warning (e.g. a name that does not convert to the locale's charset) still gives an entry.
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) throw CodecError("damaged tar archive: " + impl_->Error());
  // Callers may reuse one TarEntry, so a link target from the previous entry must not survive.
  out = TarEntry{};
  const char* name = archive_entry_pathname(e);
  if (!name) name = archive_entry_pathname_utf8(e);
  out.name = name ? name : "";
  // Drops the file type bits: 0104755 becomes 04755.
  out.mode = archive_entry_mode(e) & 07777;
  out.mtime = archive_entry_mtime(e);
  // A hard link can come with the regular file type; the link name tells it apart, and it is then
  // reported as Other.
  const char* hard = archive_entry_hardlink(e);
  switch (archive_entry_filetype(e)) {
    case AE_IFREG:
      out.type = hard ? TarEntryType::Other : TarEntryType::Regular;
      break;
    case AE_IFDIR:
      out.type = TarEntryType::Directory;
      break;
    case AE_IFLNK: {
      out.type = TarEntryType::Symlink;
      const char* target = archive_entry_symlink(e);
      if (!target) target = archive_entry_symlink_utf8(e);
      out.linkTarget = target ? target : "";
      break;
    }
    default:
      out.type = TarEntryType::Other;
  }
  return true;
}

void TarReader::ReadData(const ByteSink& sink) {
  std::vector<char> buf(10240);
  for (;;) {
    la_ssize_t n = archive_read_data(impl_->a, buf.data(), buf.size());
    if (n < 0) throw CodecError("damaged tar archive: " + impl_->Error());
    if (n == 0) break;
    sink(buf.data(), static_cast<size_t>(n));
  }
}

}  // namespace updater
