/*
 * Reads and writes zip archives through minizip, passing contents along in blocks. The ZipReader
 * constructor walks the central directory once and saves a position for each member; Read() later
 * jumps to that position, and Md5() is a Read() into a digest. In ZipWriter, zip_ tells whether
 * the archive is open and inEntry_ whether an entry is. Its calls run BeginEntry, Write, EndEntry
 * for one entry after another, then Close; entry calls made out of order throw CodecError.
 */
#include "updater/codec/ZipReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "updater/codec/CodecError.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/UniqueFd.hpp"

namespace updater {

namespace {
constexpr size_t kBlock = 10240;
constexpr unsigned kHostUnix = 3;
}  // namespace

// positions runs parallel to entries_: index i in one belongs to index i in the other. The
// destructor also closes the archive when the ZipReader constructor throws halfway.
struct ZipReader::Impl {
  unzFile zf = nullptr;
  std::string path;
  std::vector<unz64_file_pos> positions;
  ~Impl() {
    if (zf) unzClose(zf);
  }
};

ZipReader::ZipReader(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->zf = unzOpen64(path.c_str());
  if (!impl_->zf) throw CodecError("cannot open zip archive " + path);
  int rc = unzGoToFirstFile(impl_->zf);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    // The first call only learns the name's length, so that the second can fill a string of just
    // that size.
    if (unzGetCurrentFileInfo64(impl_->zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw CodecError("damaged zip directory in " + path);
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(impl_->zf, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      throw CodecError("damaged zip directory in " + path);
    ZipEntry e;
    e.name = std::move(name);
    e.dosDateTime = static_cast<uint32_t>(info.dosDate);
    e.time = CivilFromDos(e.dosDateTime);
    e.size = info.uncompressed_size;
    // The high byte of the version field names the system that made the entry; the Unix mode in
    // the upper 16 bits of the attributes counts only for Unix.
    const unsigned host = static_cast<unsigned>((info.version >> 8) & 0xFF);
    const unsigned unixMode = static_cast<unsigned>(info.external_fa >> 16);
    e.isFolder = (!e.name.empty() && e.name.back() == '/') || (info.external_fa & 0x10) != 0;
    e.isSymlink = host == kHostUnix && (unixMode & S_IFMT) == S_IFLNK;
    unz64_file_pos pos{};
    if (unzGetFilePos64(impl_->zf, &pos) != UNZ_OK) throw CodecError("damaged zip directory in " + path);
    impl_->positions.push_back(pos);
    entries_.push_back(std::move(e));
    rc = unzGoToNextFile(impl_->zf);
  }
  // Another code means the walk broke off early, and a partial list must not pass for the whole.
  if (rc != UNZ_END_OF_LIST_OF_FILE) throw CodecError("damaged zip directory in " + path);
}

ZipReader::~ZipReader() = default;

void ZipReader::Read(size_t index, const ByteSink& sink) {
  if (index >= entries_.size()) throw CodecError("no such zip member");
  const std::string& name = entries_[index].name;
  if (unzGoToFilePos64(impl_->zf, &impl_->positions[index]) != UNZ_OK || unzOpenCurrentFile(impl_->zf) != UNZ_OK)
    throw CodecError("cannot read zip member " + name);
  std::vector<char> buf(kBlock);
  uint64_t total = 0;
  for (;;) {
    int n = unzReadCurrentFile(impl_->zf, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      unzCloseCurrentFile(impl_->zf);
      throw CodecError("damaged zip member " + name);
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The sink is caller code and may throw; the member is closed before the exception goes on.
    try {
      sink(buf.data(), static_cast<size_t>(n));
    } catch (...) {
      unzCloseCurrentFile(impl_->zf);
      throw;
    }
  }
  // Closing is what reports the CRC result, so it must come before the checks below.
  int rc = unzCloseCurrentFile(impl_->zf);
  // A compressed stream that ends before the stored size is a damaged member; minizip checks
  // the CRC only when the whole stored size was read, so it would pass it as good.
  if (rc == UNZ_OK && total != entries_[index].size) throw CodecError("damaged zip member " + name);
  if (rc == UNZ_CRCERROR) throw CodecError("CRC error in zip member " + name);
  if (rc != UNZ_OK) throw CodecError("damaged zip member " + name);
}

std::string ZipReader::Md5(size_t index) {
  // Qualified, because plain Md5 names this method here. A damaged member makes Read() throw, so
  // no digest is returned for it.
  updater::Md5 md5;
  Read(index, [&](const char* d, size_t n) { md5.Update(d, n); });
  return md5.HexDigest();
}

ZipWriter::ZipWriter(const std::string& path) {
  zip_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip_) throw CodecError("cannot create zip archive " + path + ": " + ErrorText(errno));
}

// Results are dropped because a destructor must not throw; only Close() reports a failure to
// finish the archive.
ZipWriter::~ZipWriter() {
  if (zip_) {
    if (inEntry_) zipCloseFileInZip(zip_);
    zipClose(zip_, nullptr);
  }
}

void ZipWriter::BeginEntry(const std::string& name, uint32_t dosDateTime, uint64_t sizeHint) {
  if (!zip_ || inEntry_) throw CodecError("zip writer misuse");
  zip_fileinfo zi{};
  zi.dosDate = dosDateTime;
  // minizip takes dosDate when it is not zero and builds the time from tmz_date otherwise. Its
  // months count from zero, so June is 5.
  const CivilTime c = CivilFromDos(dosDateTime);
  zi.tmz_date.tm_year = static_cast<uInt>(c.year);
  zi.tmz_date.tm_mon = static_cast<uInt>(c.month - 1);
  zi.tmz_date.tm_mday = static_cast<uInt>(c.day);
  zi.tmz_date.tm_hour = static_cast<uInt>(c.hour);
  zi.tmz_date.tm_min = static_cast<uInt>(c.minute);
  zi.tmz_date.tm_sec = static_cast<uInt>(c.second);
  // Plain headers for ordinary entries, as any zip reader expects them.
  const int zip64 = sizeHint >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip64(zip_, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                            zip64) != ZIP_OK)
    throw CodecError("cannot add zip entry " + name);
  inEntry_ = true;
}

void ZipWriter::Write(const void* data, size_t size) {
  if (!inEntry_) throw CodecError("zip writer misuse");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // minizip takes an unsigned length, so large buffers go out in pieces of at most 1 GiB: 2.5
    // GiB becomes 1, 1 and 0.5.
    unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    if (zipWriteInFileInZip(zip_, p, chunk) != ZIP_OK) throw CodecError("zip write error");
    p += chunk;
    size -= chunk;
  }
}

void ZipWriter::EndEntry() {
  if (!inEntry_) throw CodecError("zip writer misuse");
  // Cleared before the call, so the destructor does not close the entry a second time if this
  // throws.
  inEntry_ = false;
  if (zipCloseFileInZip(zip_) != ZIP_OK) throw CodecError("zip write error");
}

void ZipWriter::AddFile(const std::string& name, const std::string& path, uint32_t dosDateTime) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw CodecError("cannot read " + path + ": " + ErrorText(errno));
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) throw CodecError("cannot read " + path + ": " + ErrorText(errno));
  BeginEntry(name, dosDateTime, static_cast<uint64_t>(st.st_size));
  std::vector<char> buf(kBlock);
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CodecError("cannot read " + path + ": " + ErrorText(errno));
    }
    if (n == 0) break;
    Write(buf.data(), static_cast<size_t>(n));
  }
  EndEntry();
}

void ZipWriter::Close() {
  if (!zip_) return;
  if (inEntry_) throw CodecError("zip writer misuse");
  int rc = zipClose(zip_, nullptr);
  // Cleared before the check, so the destructor leaves the handle alone when the failure below is
  // thrown.
  zip_ = nullptr;
  if (rc != ZIP_OK) throw CodecError("zip write error");
}

}  // namespace updater
