#include "updater/testsupport/ArchiveBuilder.hpp"

#include <locale.h>
#include <sys/stat.h>
#include <clocale>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <zip.h>

namespace updater::testsupport {

namespace fs = std::filesystem;

std::string Bzip2(std::string_view data, int level) {
  // Worst case from the libbz2 manual: 1% + 600 bytes.
  unsigned int len = static_cast<unsigned>(data.size() + data.size() / 100 + 601);
  std::string out(len, '\0');
  int rc = BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                    static_cast<unsigned>(data.size()), level, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed");
  out.resize(len);
  return out;
}

// Replaces any earlier contents. A failed open leaves the stream in a failed state, so the one
// check after the write covers it too.
static void WriteWhole(const fs::path& file, std::string_view bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + file.string());
}

void WriteBzip2File(const fs::path& file, std::string_view data) {
  WriteWhole(file, Bzip2(data));
}

UpArchive& UpArchive::File(std::string name, std::string data, CivilTime time) {
  members_.push_back({std::move(name), std::move(data), time, Member::Regular});
  return *this;
}

UpArchive& UpArchive::Folder(std::string name, CivilTime time) {
  // "Bin" becomes "Bin/" and "Bin/" stays as it is. The empty test comes first because back() on
  // an empty string is undefined.
  if (name.empty() || name.back() != '/') name += '/';
  members_.push_back({std::move(name), {}, time, Member::Dir});
  return *this;
}

UpArchive& UpArchive::Symlink(std::string name, std::string target, CivilTime time) {
  // The target travels in the data field, so Write stores it through the same path as file
  // contents.
  members_.push_back({std::move(name), std::move(target), time, Member::Link});
  return *this;
}

void UpArchive::Write(const fs::path& file) const {
  zipFile zf = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  if (!zf) throw std::runtime_error("cannot create " + file.string());
  for (const Member& m : members_) {
    zip_fileinfo zi{};
    // Zip keeps DOS time, which counts seconds in steps of two, so an odd second cannot be stored
    // exactly.
    zi.dosDate = DosFromCivil(m.time);
    uLong madeBy = 0;  // DOS host for plain members
    // 0x10 is the directory bit of the DOS attributes, which occupy the low byte of this field.
    if (m.kind == Member::Dir) zi.external_fa = 0x10;
    if (m.kind == Member::Link) {
      // The high byte names the host system (3 is Unix) and the low byte the zip version, 20 for
      // 2.0. Readers take the upper attribute bits as a Unix mode only when the host says so.
      madeBy = 3u << 8 | 20;  // Unix host
      // The Unix mode sits in the upper 16 bits: S_IFLNK | 0777 is 0xA1FF, which gives 0xA1FF0000.
      zi.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
    }
    // Negative window bits select raw deflate without a zlib header, the form zip requires.
    if (zipOpenNewFileInZip4_64(zf, m.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeBy, 0, 0) != ZIP_OK)
      throw std::runtime_error("cannot add " + m.name);
    // Folders and empty files skip the write, but opening and closing the member still records it
    // with length zero.
    if (!m.data.empty() && zipWriteInFileInZip(zf, m.data.data(), static_cast<unsigned>(m.data.size())) != ZIP_OK)
      throw std::runtime_error("cannot write " + m.name);
    zipCloseFileInZip(zf);
  }
  // Closing writes the central directory, without which readers cannot list the members.
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("cannot finish " + file.string());
}

void CorruptFirstZipMember(const fs::path& file, ZipDamage how) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (bytes.size() < 30 || bytes.compare(0, 4, "PK\x03\x04") != 0)
    throw std::runtime_error("not a zip: " + file.string());
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  if (how == ZipDamage::Data) {
    const size_t dataStart = 30 + u16(26) + u16(28);
    if (dataStart + 1 >= bytes.size()) throw std::runtime_error("first member is empty");
    bytes[dataStart + 1] = static_cast<char>(bytes[dataStart + 1] ^ 0x55);
  } else {
    const size_t central = bytes.find("PK\x01\x02");
    if (central == std::string::npos) throw std::runtime_error("no central directory");
    if (how == ZipDamage::Crc) {
      bytes[14] = static_cast<char>(bytes[14] ^ 0x01);
      bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x01);
    } else {
      // Uncompressed size: offset 22 in the local header, 24 in the central directory.
      for (size_t at : {size_t{22}, central + 24}) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        v += 1000;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
      }
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

TarArchive& TarArchive::File(std::string name, std::string data, unsigned mode, int64_t mtime) {
  entries_.push_back({std::move(name), std::move(data), {}, mode, mtime, Entry::Regular});
  return *this;
}

TarArchive& TarArchive::Dir(std::string name, unsigned mode, int64_t mtime) {
  entries_.push_back({std::move(name), {}, {}, mode, mtime, Entry::Dir});
  return *this;
}

TarArchive& TarArchive::Symlink(std::string name, std::string target, int64_t mtime) {
  entries_.push_back({std::move(name), {}, std::move(target), 0777, mtime, Entry::Link});
  return *this;
}

TarArchive& TarArchive::HardLink(std::string name, std::string target) {
  entries_.push_back({std::move(name), {}, std::move(target), 0644, 0, Entry::Hard});
  return *this;
}

TarArchive& TarArchive::Fifo(std::string name) {
  entries_.push_back({std::move(name), {}, {}, 0644, 0, Entry::Fifo});
  return *this;
}

std::string TarArchive::TarBytes() const {
  // Names are UTF-8 bytes; the pax writer converts through the thread's locale.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  struct Restore {
    locale_t utf8, previous;
    ~Restore() {
      if (utf8) {
        uselocale(previous);
        freelocale(utf8);
      }
    }
  } restore{utf8, previous};
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_in_last_block(a, 1);
  auto writer = [](struct archive*, void* client, const void* buf, size_t n) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
  };
  if (archive_write_open(a, &out, nullptr, writer, nullptr) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("tar writer cannot start");
  }
  for (const Entry& e : entries_) {
    struct archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.name.c_str());
    archive_entry_set_mtime(ae, e.mtime, 0);
    switch (e.kind) {
      case Entry::Regular:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.data.size()));
        break;
      case Entry::Dir:
        archive_entry_set_filetype(ae, AE_IFDIR);
        break;
      case Entry::Link:
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_set_symlink(ae, e.target.c_str());
        break;
      case Entry::Hard:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_hardlink(ae, e.target.c_str());
        break;
      case Entry::Fifo:
        archive_entry_set_filetype(ae, AE_IFIFO);
        break;
    }
    archive_entry_set_perm(ae, e.mode & 07777);
    if (archive_write_header(a, ae) != ARCHIVE_OK) {
      std::string err = archive_error_string(a) ? archive_error_string(a) : "?";
      archive_entry_free(ae);
      archive_write_free(a);
      throw std::runtime_error("tar header for " + e.name + ": " + err);
    }
    if (e.kind == Entry::Regular && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

void TarArchive::WriteTarBz2(const fs::path& file) const {
  WriteBzip2File(file, TarBytes());
}

}  // namespace updater::testsupport
