#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace updater {

// Streaming bzip2 decoder that pulls compressed bytes from a descriptor.
//  - An input without a complete stream (no end-of-stream marker) is an error, so that a
//    truncated body never passes for a good one.
//  - Streams that follow one another are decoded one after another (as bzip2 -d does).
//  - Bytes after a complete stream that do not start another stream are ignored.
// Errors throw CodecError. Memory use is fixed (the decoder's own tables and one input block).
class Bzip2Reader {
 public:
  // Reads compressed data from `inFd`, starting at its current offset; the fd is not owned.
  explicit Bzip2Reader(int inFd, size_t inputBlock = 10240);
  ~Bzip2Reader();
  Bzip2Reader(const Bzip2Reader&) = delete;
  Bzip2Reader& operator=(const Bzip2Reader&) = delete;

  // Fills up to `size` bytes; returns 0 only at the end of the data.
  size_t Read(void* buffer, size_t size);
  uint64_t BytesOut() const { return bytesOut_; }

 private:
  bool Refill();
  void StartStream();

  int inFd_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint64_t bytesOut_ = 0;
};

struct DecodeSummary {
  uint64_t size = 0;     // decompressed bytes written
  std::string md5;       // lower-case hex MD5 of what was written
  unsigned workers = 0;  // threads that decoded blocks; 0 when the blocks were decoded one after another
  unsigned joins = 0;    // block pieces joined to the one before because a block start was false
};

// Decodes everything from `inFd` (current offset) into `outFd` in blocks of `block` bytes, one
// bzip2 block after the other on the calling thread, computing the MD5 of the output on the way.
// `maxOutput` > 0 caps the decompressed size (more is an error). Throws CodecError on corrupt or
// truncated input, too much output, or a failed read or write; what was written up to then
// stays in `outFd`. Bzip2DecodeToFd (Bzip2Decode.hpp) is the entry point that callers use.
DecodeSummary Bzip2DecodeSequential(int inFd, int outFd, uint64_t maxOutput = 0, size_t block = 10240);

}  // namespace updater
