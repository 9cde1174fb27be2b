/*
 * Feeds compressed bytes from a descriptor through one fixed buffer into libbz2 and hands out
 * decoded bytes in the sizes the caller asks for. Read moves between two states: between streams
 * it looks for a header and starts a decoder, and within a stream it runs that decoder until the
 * output is full or the stream ends. Refill tops up the buffer for both. Bzip2DecodeSequential
 * calls Read until it returns 0, hashing and writing each piece in order.
 */
#include "updater/codec/Bzip2Reader.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include <bzlib.h>

#include "updater/codec/CodecError.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/common/FdIo.hpp"
#include "updater/common/Text.hpp"

namespace updater {

struct Bzip2Reader::Impl {
  bz_stream strm{};
  bool active = false;  // a stream is being decoded (BZ2_bzDecompressInit done)
  bool done = false;    // no more data
  bool eof = false;     // the input descriptor has no more bytes
  bool anyStream = false;
  std::vector<char> in;
  // The unread input is in[inPos, inLen).
  size_t inPos = 0, inLen = 0;

  ~Impl() {
    // Still active when Read threw or the caller stopped in mid-stream; libbz2's tables would leak
    // without this.
    if (active) BZ2_bzDecompressEnd(&strm);
  }
};

Bzip2Reader::Bzip2Reader(int inFd, size_t inputBlock) : inFd_(inFd), impl_(std::make_unique<Impl>()) {
  // At least a stream header's worth, so that the test for a following stream can see it.
  impl_->in.resize(inputBlock < 16 ? 16 : inputBlock);
}

Bzip2Reader::~Bzip2Reader() = default;

// Returns false only at the end of the input. With inPos 10238 and inLen 10240, the two unread
// bytes move to the front and up to 10238 more are read behind them.
bool Bzip2Reader::Refill() {
  Impl& s = *impl_;
  if (s.eof) return false;
  // Keep unread bytes at the front.
  if (s.inPos > 0) {
    std::memmove(s.in.data(), s.in.data() + s.inPos, s.inLen - s.inPos);
    s.inLen -= s.inPos;
    s.inPos = 0;
  }
  if (s.inLen == s.in.size()) return true;
  for (;;) {
    ssize_t n = ::read(inFd_, s.in.data() + s.inLen, s.in.size() - s.inLen);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CodecError("read error in compressed data: " + ErrorText(errno));
    }
    if (n == 0) {
      s.eof = true;
      return false;
    }
    s.inLen += static_cast<size_t>(n);
    return true;
  }
}

void Bzip2Reader::StartStream() {
  Impl& s = *impl_;
  std::memset(&s.strm, 0, sizeof s.strm);
  if (BZ2_bzDecompressInit(&s.strm, 0, 0) != BZ_OK) throw CodecError("bzip2 decoder cannot start");
  s.active = true;
}

size_t Bzip2Reader::Read(void* buffer, size_t size) {
  Impl& s = *impl_;
  if (s.done || size == 0) return 0;
  char* out = static_cast<char*>(buffer);
  size_t produced = 0;
  while (produced < size && !s.done) {
    if (!s.active) {
      // Between streams: a further stream must start with "BZh" and a block-size digit.
      while (s.inLen - s.inPos < 4 && Refill()) {
      }
      const size_t avail = s.inLen - s.inPos;
      const char* p = s.in.data() + s.inPos;
      const bool header = avail >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
      if (!header) {
        // Empty input ends here too.
        if (!s.anyStream) throw CodecError("not bzip2 data");
        s.done = true;  // trailing bytes after a complete stream are ignored
        break;
      }
      StartStream();
    }
    // The result is not needed here: at the end of the input the decoder may still hold output to
    // deliver. Truncation is decided below, once a call makes no progress.
    if (s.inPos == s.inLen) Refill();
    s.strm.next_in = s.in.data() + s.inPos;
    s.strm.avail_in = static_cast<unsigned>(s.inLen - s.inPos);
    s.strm.next_out = out + produced;
    const size_t want = size - produced;
    // avail_out is an unsigned int, so a larger request is served in steps of at most 1 GiB.
    s.strm.avail_out = static_cast<unsigned>(want > (1u << 30) ? (1u << 30) : want);
    const unsigned outBefore = s.strm.avail_out;
    const unsigned inBefore = s.strm.avail_in;
    int rc = BZ2_bzDecompress(&s.strm);
    // Bytes behind the end marker stay unread for the next header check: with inLen 10240 and 40
    // left over, inPos becomes 10200.
    s.inPos = s.inLen - s.strm.avail_in;
    produced += outBefore - s.strm.avail_out;
    if (rc == BZ_STREAM_END) {
      BZ2_bzDecompressEnd(&s.strm);
      s.active = false;
      s.anyStream = true;
      // Going on here lets one call span streams, and keeps an empty stream from looking like the
      // end of the data.
      continue;
    }
    if (rc != BZ_OK) throw CodecError("corrupt bzip2 data (code " + std::to_string(rc) + ")");
    if (outBefore == s.strm.avail_out && inBefore == s.strm.avail_in) {
      // No progress: the decoder needs more input.
      if (!Refill()) throw CodecError("bzip2 data ends before the end-of-stream marker");
    }
  }
  bytesOut_ += produced;
  return produced;
}

DecodeSummary Bzip2DecodeSequential(int inFd, int outFd, uint64_t maxOutput, size_t block) {
  if (block == 0) block = 10240;
  Bzip2Reader reader(inFd, block);
  Md5 md5;
  std::vector<char> buf(block);
  DecodeSummary summary;
  for (;;) {
    size_t n = reader.Read(buf.data(), buf.size());
    if (n == 0) break;
    summary.size += n;
    // Tested before the write, so the output never passes the cap: with a cap of 15000 and full
    // reads of 10240, the second raises the size to 20480 and throws, leaving 10240 bytes written.
    if (maxOutput && summary.size > maxOutput) throw CodecError("decompressed data too large");
    md5.Update(buf.data(), n);
    if (int err = WriteFully(outFd, buf.data(), n)) throw CodecError("write error: " + ErrorText(err));
  }
  summary.md5 = md5.HexDigest();
  return summary;
}

}  // namespace updater
