#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updater/common/TimeFormat.hpp"

namespace updater {

struct ZipEntry {
  std::string name;          // stored name, as it is in the archive
  uint32_t dosDateTime = 0;  // raw DOS date (high 16 bits) and time (low 16 bits)
  CivilTime time;            // the same fields decoded (local calendar, no zone applied)
  bool isFolder = false;     // name ends in "/" or the DOS folder attribute is set
  bool isSymlink = false;    // made on a Unix host with S_IFLNK in the external attributes
  uint64_t size = 0;         // uncompressed size as stored
};

// Chunked contents handed to the caller.
using ByteSink = std::function<void(const char* data, size_t size)>;

// Reads a zip archive through its central directory. Contents are streamed in blocks, so
// memory use does not grow with a member's size. Errors (not a zip, a damaged member, a CRC
// mismatch) throw CodecError.
class ZipReader {
 public:
  explicit ZipReader(const std::string& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Every member in central-directory order.
  const std::vector<ZipEntry>& Entries() const { return entries_; }

  // Streams member `index`'s contents to `sink`. The CRC is checked at the end: on a mismatch
  // CodecError is thrown after the last block was handed over, so a caller that must not keep
  // bad data should digest first and write afterwards (or write to a side file).
  void Read(size_t index, const ByteSink& sink);
  // MD5 (lower-case hex) of member `index`'s contents; checks the CRC.
  std::string Md5(size_t index);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<ZipEntry> entries_;
};

// Writes a zip archive (deflate entries) through minizip. Entries are streamed.
class ZipWriter {
 public:
  // Creates `path`, replacing an existing file. Throws CodecError.
  explicit ZipWriter(const std::string& path);
  ~ZipWriter();  // abandons an archive that was not closed (the file is left incomplete)
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // `sizeHint`: the entry's expected size; zip64 headers are written only for 4 GiB and more.
  void BeginEntry(const std::string& name, uint32_t dosDateTime, uint64_t sizeHint = 0);
  void Write(const void* data, size_t size);
  void EndEntry();
  // One entry holding the whole file at `path`, read in blocks.
  void AddFile(const std::string& name, const std::string& path, uint32_t dosDateTime);
  // Writes the central directory and closes the file. Throws CodecError.
  void Close();

 private:
  void* zip_ = nullptr;
  bool inEntry_ = false;
};

}  // namespace updater
