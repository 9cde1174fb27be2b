#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updater/common/TimeFormat.hpp"

namespace updater::testsupport {

// bzip2 of `data` as one stream (libbz2; `level` is the block size in units of 100 000 bytes).
std::string Bzip2(std::string_view data, int level = 9);
// Writes bzip2(data) to `file`; the same in one call.
void WriteBzip2File(const std::filesystem::path& file, std::string_view data);

// Builds a ".up" zip archive through minizip, members in the order they were added.
//
//   UpArchive up;
//   up.File("Bin/Tool.LX", "bytes", {2025, 3, 8, 7, 5, 10}).Folder("Bin/").Symlink("l", "Bin/Tool.LX");
//   up.Write(dir / "pack.up");
class UpArchive {
 public:
  UpArchive& File(std::string name, std::string data, CivilTime time = {2025, 1, 2, 3, 4, 6});
  // A folder member: name ending in "/" and the DOS folder attribute.
  UpArchive& Folder(std::string name, CivilTime time = {2025, 1, 2, 3, 4, 6});
  // A symbolic link member: made on a Unix host, S_IFLNK in the external attributes, the target
  // as contents.
  UpArchive& Symlink(std::string name, std::string target, CivilTime time = {2025, 1, 2, 3, 4, 6});
  void Write(const std::filesystem::path& file) const;

 private:
  struct Member {
    std::string name, data;
    CivilTime time;
    enum Kind { Regular, Dir, Link } kind;
  };
  std::vector<Member> members_;
};

// Damages the first member of a zip archive while the directory stays readable:
//  Data: flips one byte of its compressed data (a deflate error or a CRC mismatch on reading);
//  Crc:  changes its stored CRC (local header and central directory alike), so the contents
//        read back whole and only the CRC check at the end fails;
//  Size: raises its stored uncompressed size (local header and central directory alike), so
//        the compressed data ends before that size is reached.
enum class ZipDamage { Data, Crc, Size };
void CorruptFirstZipMember(const std::filesystem::path& file, ZipDamage how);

// Builds a tar archive through libarchive's write side (pax restricted format), and writes it
// bzip2-compressed or plain. Names and link targets are stored exactly as given, so hostile
// entries ("../x", "/abs", "lnk" -> ".." followed by "lnk/x") can be made.
class TarArchive {
 public:
  // `mode` holds all twelve bits (setuid 04000, setgid 02000, sticky 01000 are stored as given).
  TarArchive& File(std::string name, std::string data, unsigned mode = 0644, int64_t mtime = 1735787045);
  TarArchive& Dir(std::string name, unsigned mode = 0755, int64_t mtime = 1735787045);
  TarArchive& Symlink(std::string name, std::string target, int64_t mtime = 1735787045);
  TarArchive& HardLink(std::string name, std::string target);
  TarArchive& Fifo(std::string name);

  std::string TarBytes() const;
  // Writes bzip2(TarBytes()) to `file`.
  void WriteTarBz2(const std::filesystem::path& file) const;

 private:
  struct Entry {
    std::string name, data, target;
    unsigned mode = 0;
    int64_t mtime = 0;
    enum Kind { Regular, Dir, Link, Hard, Fifo } kind;
  };
  std::vector<Entry> entries_;
};

}  // namespace updater::testsupport
