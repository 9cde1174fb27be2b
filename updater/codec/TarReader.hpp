#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "updater/codec/ZipReader.hpp"  // ByteSink

namespace updater {

enum class TarEntryType { Regular, Directory, Symlink, Other };

struct TarEntry {
  std::string name;  // entry name as stored (GNU long names and pax paths resolved)
  TarEntryType type = TarEntryType::Other;
  unsigned mode = 0;       // the stored mode bits (07777), with set-user, set-group and sticky
  int64_t mtime = 0;       // stored seconds since 1970 (UTC)
  std::string linkTarget;  // symbolic link target as stored; empty for other types
};

// Reads an uncompressed tar archive (ustar, GNU, pax) from a descriptor through libarchive's
// read side. Contents are streamed; nothing is written to disk by the reader. Errors throw
// CodecError.
class TarReader {
 public:
  // Reads from `fd` at its current offset; the fd is not owned and must outlive the reader.
  explicit TarReader(int fd);
  ~TarReader();
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // Moves to the next entry; false at the end of the archive.
  bool Next(TarEntry& entry);
  // Streams the current entry's contents (call at most once per entry; skipped otherwise).
  void ReadData(const ByteSink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace updater
