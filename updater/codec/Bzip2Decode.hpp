#pragma once
// The bzip2 decoding that Novalift uses: the blocks of a large input are decoded on worker
// threads and written in order; small or doubtful inputs are decoded one block after another.

#include <cstddef>
#include <cstdint>

#include "updater/codec/Bzip2Reader.hpp"

namespace updater {

struct Bzip2DecodeOptions {
  unsigned workers = 0;     // decoding threads; 0: one per core, at most 8 (fewer when memory is short)
  size_t memoryBudget = 0;  // bytes for the decoders and the blocks in flight; 0: the built-in bound
};

// Decodes everything from `inFd` (current offset) into `outFd` with the contract of
// Bzip2DecodeSequential: the same bytes and MD5, concatenated streams one after another, bytes
// after the last complete stream ignored, `maxOutput` > 0 a cap on the output, CodecError on
// corrupt, truncated or foreign input or a failed read or write.
//
// When both descriptors are seekable regular files, more than one core is there and the input
// holds three or more blocks, the block starts are found in the compressed bits, each block is
// decoded by libbz2 as a stream of its own on a worker thread, and the output is written
// strictly in order. A piece that does not decode (a false block start inside compressed data)
// is joined to the one before and decoded again; the combined CRC of every stream is checked
// against its blocks' CRCs. Whatever stays in doubt (a damaged block, a CRC that does not
// match, truncated data) rewinds both descriptors and decodes sequentially, so that the result
// or the error is exactly the sequential one. `block` is the write size of the sequential path.
DecodeSummary Bzip2DecodeToFd(int inFd, int outFd, uint64_t maxOutput = 0, size_t block = 10240,
                              const Bzip2DecodeOptions& options = {});

}  // namespace updater
