#include "updater/codec/Bzip2Decode.hpp"

#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <bzlib.h>

#include "updater/codec/CodecError.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/common/FdIo.hpp"
#include "updater/common/Text.hpp"

namespace updater {
namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
constexpr unsigned kMaxWorkers = 8;
constexpr unsigned kMinBlocks = 3;  // fewer are decoded one after another, without threads
constexpr unsigned kMaxJoins = 4;   // false block starts in a row before the split is given up
constexpr size_t kReadSize = 128 * 1024;
constexpr size_t kChunk = 64 * 1024;
// Output that a block which is not the next to be written may hold before its thread waits.
constexpr size_t kHoldLimit = 256 * 1024;
// The decoders and the blocks in flight stay within this, so that a whole pass of the updater
// stays below 32 MiB whatever the number of cores.
constexpr size_t kDefaultBudget = size_t{17} << 20;

// What one block in flight may take: libbz2's 4 bytes per block byte, its compressed input, the
// output it holds before it is the next to be written.
size_t CostOf(char level) {
  return static_cast<size_t>(level - '0') * 100000 * 5 + kHoldLimit + 2 * kChunk;
}

uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// `n` (1..32) bits that start `bit` bits after `p`; 8 bytes from p + bit / 8 on must be readable.
uint32_t BitsAt(const uint8_t* p, uint64_t bit, unsigned n) {
  return static_cast<uint32_t>((LoadBe64(p + bit / 8) << (bit % 8)) >> (64 - n));
}

// For each byte value, the bit offsets s (as a mask) at which a magic starting at bit s of the
// byte before would put exactly this value into the byte: a cheap filter before the full test.
struct MagicTable {
  uint8_t shifts[256] = {};
  MagicTable() {
    for (unsigned s = 0; s < 8; ++s)
      for (uint64_t m : {kBlockMagic, kEndMagic}) shifts[(m >> (32 + s)) & 0xFF] |= static_cast<uint8_t>(1u << s);
  }
};
const MagicTable kMagicTable;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, unsigned n) {  // n in 1..32
    acc_ = (acc_ << n) | (value & ((uint64_t{1} << n) - 1));
    fill_ += n;
    while (fill_ >= 8) {
      fill_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> fill_));
    }
  }
  // Appends `n` bits that start `bit` bits after `src` (8 bytes past the last one readable).
  void Copy(const uint8_t* src, uint64_t bit, uint64_t n) {
    for (; n >= 32; n -= 32, bit += 32) Put(BitsAt(src, bit, 32), 32);
    if (n) Put(BitsAt(src, bit, static_cast<unsigned>(n)), static_cast<unsigned>(n));
  }
  void Flush() {
    if (fill_) out_.push_back(static_cast<uint8_t>(acc_ << (8 - fill_)));
    fill_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  unsigned fill_ = 0;
};

// Decoded output: a buffer of kChunk bytes, `size` of them used.
struct Chunk {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

// Output buffers, reused for the whole run so that they do not scatter over the heaps of the
// threads (which keep what is freed).
class ChunkPool {
 public:
  Chunk Get() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (!free_.empty()) {
        Chunk c{std::move(free_.back())};
        free_.pop_back();
        return c;
      }
    }
    return Chunk{std::make_unique_for_overwrite<char[]>(kChunk)};
  }
  void Put(Chunk&& c) {
    if (!c.data) return;
    std::lock_guard<std::mutex> lk(mu_);
    free_.push_back(std::move(c.data));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// libbz2's allocations on one thread, kept from block to block while the thread is busy: the
// decoder's 4 bytes per block byte are most of the memory. The large ones are mapped directly,
// so that Trim gives them back to the system when the thread goes idle.
class DecoderMemory {
 public:
  DecoderMemory() = default;
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;
  ~DecoderMemory() {
    for (const Block& b : blocks_) Drop(b);
  }
  static void* Alloc(void* self, int n, int m) {
    return static_cast<DecoderMemory*>(self)->Get(static_cast<size_t>(n) * static_cast<size_t>(m));
  }
  static void Free(void* self, void* p) { static_cast<DecoderMemory*>(self)->Release(p); }
  // Frees what no decoder uses.
  void Trim() {
    std::erase_if(blocks_, [](const Block& b) {
      if (!b.used) Drop(b);
      return !b.used;
    });
  }

 private:
  static constexpr size_t kMapped = 256 * 1024;
  struct Block {
    void* p;
    size_t size;
    bool used;
  };
  static void Drop(const Block& b) {
    if (b.size >= kMapped)
      ::munmap(b.p, b.size);
    else
      std::free(b.p);
  }
  void* Get(size_t size) {
    for (Block& b : blocks_)
      if (!b.used && b.size == size) {
        b.used = true;
        return b.p;
      }
    Trim();
    void* p = size >= kMapped ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                              : std::malloc(size);
    if (p == MAP_FAILED || !p) return nullptr;
    blocks_.push_back({p, size, true});
    return p;
  }
  void Release(void* p) {
    for (Block& b : blocks_)
      if (b.p == p) b.used = false;
  }
  std::vector<Block> blocks_;
};

// One block (or blocks joined after a false start) made into a stream of its own.
struct Piece {
  std::vector<uint8_t> stream;  // "BZh" + level, the block from its magic on, an end marker with its CRC
  uint64_t bits = 0;            // length of the block, from bit 32 of `stream`
  uint32_t crc = 0;             // the CRC stored in the block
  char level = '9';
  size_t cost = 0;            // memory its decoding and its output may take
  bool inlineDecode = false;  // decoded on the writing thread (a joined piece)
  // Guarded by the run's mutex.
  enum class State { Queued, Running, Done, Failed } state = State::Queued;
  std::deque<Chunk> chunks;
  size_t buffered = 0;
  bool streaming = false;  // the next to be written: its output goes out as it comes
  bool cancelled = false;
};

struct BitSpan {
  const uint8_t* data;
  uint64_t bit, n;
};

std::shared_ptr<Piece> MakePiece(char level, uint32_t crc, std::initializer_list<BitSpan> spans) {
  auto p = std::make_shared<Piece>();
  for (const BitSpan& s : spans) p->bits += s.n;
  p->stream.reserve(p->bits / 8 + 20);
  for (char c : {'B', 'Z', 'h', level}) p->stream.push_back(static_cast<uint8_t>(c));
  BitWriter w(p->stream);
  for (const BitSpan& s : spans) w.Copy(s.data, s.bit, s.n);
  // The combined CRC of a stream of one block is that block's CRC.
  w.Put(static_cast<uint32_t>(kEndMagic >> 16), 32);
  w.Put(static_cast<uint32_t>(kEndMagic & 0xFFFF), 16);
  w.Put(crc, 32);
  w.Flush();
  p->crc = crc;
  p->level = level;
  p->cost = CostOf(level);
  return p;
}

// Decodes one piece's stream, handing the output to `sink` in chunks; `sink` returns false to
// stop. True when the stream decoded completely (libbz2 has checked the block's CRC).
bool DecodeStream(const std::vector<uint8_t>& stream, DecoderMemory& memory, ChunkPool& pool,
                  const std::function<bool(Chunk&&)>& sink) {
  bz_stream s{};
  s.bzalloc = DecoderMemory::Alloc;
  s.bzfree = DecoderMemory::Free;
  s.opaque = &memory;
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return false;
  struct End {
    bz_stream& s;
    ~End() { BZ2_bzDecompressEnd(&s); }
  } end{s};
  s.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
  s.avail_in = static_cast<unsigned>(stream.size());
  for (;;) {
    Chunk chunk = pool.Get();
    s.next_out = chunk.data.get();
    s.avail_out = static_cast<unsigned>(kChunk);
    const unsigned inBefore = s.avail_in;
    int rc = BZ2_bzDecompress(&s);
    if (rc != BZ_OK && rc != BZ_STREAM_END) return false;
    const size_t n = kChunk - s.avail_out;
    if (n) {
      chunk.size = n;
      if (!sink(std::move(chunk))) return false;
    } else {
      pool.Put(std::move(chunk));
    }
    if (rc == BZ_STREAM_END) return s.avail_in == 0;
    if (n == 0 && (s.avail_in == 0 || s.avail_in == inBefore)) return false;  // ends inside the block
  }
}

// Finds the blocks in compressed bits read from a descriptor, one event at a time.
class BlockScanner {
 public:
  enum class Kind { Block, StreamEnd, Done, Doubt };
  struct Event {
    Kind kind;
    std::shared_ptr<Piece> piece;  // Block
    uint32_t crc = 0;              // StreamEnd: the stream's combined CRC
  };

  explicit BlockScanner(int fd) : fd_(fd), buf_(kReadSize + 8) {}

  // The next block or stream end; Done after the last stream (bytes after it that start no
  // stream are ignored); Doubt for anything a plain decoder would have to judge (no bzip2
  // header at the start, a missing marker, truncated data, a block too long to be one).
  // Throws CodecError when the descriptor cannot be read.
  Event Next() {
    if (state_ == State::Finished) return {Kind::Done, nullptr};
    if (state_ == State::Header) {
      Discard(headerByte_);
      const bool have = Ensure(headerByte_ + 4);
      const uint8_t* p = At(headerByte_);
      if (!have || p[0] != 'B' || p[1] != 'Z' || p[2] != 'h' || p[3] < '1' || p[3] > '9') {
        if (!anyStream_) return {Kind::Doubt, nullptr};
        state_ = State::Finished;
        return {Kind::Done, nullptr};
      }
      level_ = static_cast<char>(p[3]);
      magicBit_ = 8 * (headerByte_ + 4);
      state_ = State::Stream;
    }
    if (!Ensure((magicBit_ + 80 + 7) / 8)) return {Kind::Doubt, nullptr};
    const uint64_t magic = (uint64_t{Bits(magicBit_, 24)} << 24) | Bits(magicBit_ + 24, 24);
    const uint32_t crc = Bits(magicBit_ + 48, 32);
    if (magic == kEndMagic) {
      headerByte_ = (magicBit_ + 80 + 7) / 8;
      state_ = State::Header;
      anyStream_ = true;
      return {Kind::StreamEnd, nullptr, crc};
    }
    if (magic != kBlockMagic) return {Kind::Doubt, nullptr};
    const uint64_t limit = magicBit_ + 8 * (static_cast<uint64_t>(level_ - '0') * 300000 + 65536);
    std::optional<uint64_t> next = FindMagic(magicBit_ + 48, limit);
    if (!next) return {Kind::Doubt, nullptr};
    auto piece = MakePiece(level_, crc, {{buf_.data(), magicBit_ - 8 * base_, *next - magicBit_}});
    magicBit_ = *next;
    Discard(magicBit_ / 8);
    return {Kind::Block, std::move(piece)};
  }

 private:
  const uint8_t* At(uint64_t byte) const { return buf_.data() + (byte - base_); }
  uint32_t Bits(uint64_t bit, unsigned n) const { return BitsAt(buf_.data(), bit - 8 * base_, n); }

  // Reads until the bytes before `byteEnd` are in the buffer; false when the input ends first.
  bool Ensure(uint64_t byteEnd) {
    while (base_ + len_ < byteEnd) {
      if (eof_) return false;
      if (buf_.size() < len_ + kReadSize + 8) buf_.resize(len_ + kReadSize + 8);
      ssize_t n = ::read(fd_, buf_.data() + len_, kReadSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw CodecError("read error in compressed data: " + ErrorText(errno));
      }
      if (n == 0) eof_ = true;
      len_ += static_cast<size_t>(n);
      std::memset(buf_.data() + len_, 0, 8);  // lets the 8-byte loads run over the end
    }
    return true;
  }

  // Drops the bytes before `byte`.
  void Discard(uint64_t byte) {
    if (byte <= base_) return;
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(byte - base_, len_));
    std::memmove(buf_.data(), buf_.data() + drop, len_ - drop + 8);
    len_ -= drop;
    base_ += drop;
  }

  // The first bit position >= fromBit where a block magic or an end marker starts; nullopt
  // when the input ends first or none starts before `limitBit`.
  std::optional<uint64_t> FindMagic(uint64_t fromBit, uint64_t limitBit) {
    uint64_t i = fromBit / 8;  // byte in which the magic would start
    for (;;) {
      const uint64_t end = base_ + len_;
      // Without the end of the input in sight, test only where all 8 bytes of a load are data.
      const uint64_t stop = eof_ ? end : (end > 7 ? end - 7 : 0);
      const uint8_t* p = i < stop ? At(i) : nullptr;
      for (; i < stop; ++i, ++p) {
        const uint8_t m = kMagicTable.shifts[p[1]];
        if (!m) continue;
        const uint64_t w = LoadBe64(p);
        for (unsigned s = 0; s < 8; ++s) {
          if (!((m >> s) & 1)) continue;
          const uint64_t pos = 8 * i + s;
          if (pos < fromBit) continue;
          if (pos + 48 > 8 * end) return std::nullopt;
          const uint64_t c = (w >> (16 - s)) & kMask48;
          if (c == kBlockMagic || c == kEndMagic) return pos;
        }
      }
      if (eof_ || 8 * i > limitBit) return std::nullopt;
      Ensure(end + 1);
    }
  }

  int fd_;
  std::vector<uint8_t> buf_;  // input from byte base_ on: len_ bytes, then 8 zero bytes
  uint64_t base_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  enum class State { Header, Stream, Finished } state_ = State::Header;
  uint64_t headerByte_ = 0;  // where the next stream header is expected
  uint64_t magicBit_ = 0;    // where the next block magic or end marker of the stream starts
  char level_ = '9';
  bool anyStream_ = false;
};

using Event = BlockScanner::Event;
using Kind = BlockScanner::Kind;

// Worker threads decode the pieces; the calling thread scans, writes in order and checks.
class ParallelRun {
 public:
  ParallelRun(BlockScanner& scanner, unsigned workers, size_t budget, int outFd, uint64_t maxOutput)
      : scanner_(scanner), workers_(workers), budget_(budget), outFd_(outFd), maxOutput_(maxOutput) {}
  ~ParallelRun() { Stop(); }
  ParallelRun(const ParallelRun&) = delete;
  ParallelRun& operator=(const ParallelRun&) = delete;

  // Decodes and writes everything after the events already scanned. False when in doubt: the
  // caller then starts over one block after the other. Throws CodecError (output cap, a failed
  // read or write).
  bool Run(std::deque<Event> scanned, DecodeSummary& summary) {
    for (Event& ev : scanned) Take(std::move(ev));
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
    uint32_t combined = 0;
    unsigned joins = 0, joinsHere = 0;
    for (;;) {
      if (!Admit() || order_.empty()) return false;
      Event& ev = order_.front();
      if (ev.kind == Kind::Done) {
        summary.size = total_;
        summary.md5 = md5_.HexDigest();
        summary.workers = workers_;
        summary.joins = joins;
        return true;
      }
      if (ev.kind == Kind::StreamEnd) {
        if (ev.crc != combined) return false;
        combined = 0;
        order_.pop_front();
        continue;
      }
      std::shared_ptr<Piece> piece = ev.piece;
      const Outcome r = piece->inlineDecode ? DecodeInline(*piece) : EmitQueued(*piece);
      if (r == Outcome::Doubt) return false;
      if (r == Outcome::Ok) {
        combined = ((combined << 1) | (combined >> 31)) ^ piece->crc;
        order_.pop_front();
        --inFlight_;
        inFlightCost_ -= piece->cost;
        joinsHere = 0;
        continue;
      }
      // Nothing of it was written: a false block start may have cut a block in two. Join the
      // piece that follows and try again.
      if (++joinsHere > kMaxJoins) return false;
      ++joins;
      while (order_.size() < 2 && !scanEnded_)
        if (!ScanOne()) return false;
      if (order_.size() < 2 || order_[1].kind != Kind::Block) return false;
      std::shared_ptr<Piece> next = order_[1].piece;
      // A following block that decoded is real: then this one is damaged.
      if (!Cancel(next)) return false;
      auto joined = MakePiece(piece->level, piece->crc,
                              {{piece->stream.data(), 32, piece->bits}, {next->stream.data(), 32, next->bits}});
      joined->inlineDecode = true;
      joined->cost = piece->cost + next->cost;
      order_.pop_front();
      order_.front().piece = std::move(joined);
      --inFlight_;
    }
  }

 private:
  enum class Outcome { Ok, Failed, Doubt };

  void Take(Event ev) {
    if (ev.kind == Kind::Done) scanEnded_ = true;
    if (ev.kind == Kind::Block) {
      ++inFlight_;
      inFlightCost_ += ev.piece->cost;
      nextCost_ = ev.piece->cost;
      {
        std::lock_guard<std::mutex> lk(mu_);
        queue_.push_back(ev.piece);
      }
      // notify_all: workers holding output wait on the same variable and would swallow a single wake-up.
      workCv_.notify_all();
    }
    order_.push_back(std::move(ev));
  }

  bool ScanOne() {
    Event ev = scanner_.Next();
    if (ev.kind == Kind::Doubt) return false;
    Take(std::move(ev));
    return true;
  }

  bool Admit() {
    while (!scanEnded_ && (inFlight_ == 0 || inFlightCost_ + nextCost_ <= budget_))
      if (!ScanOne()) return false;
    return true;
  }

  // Stops a piece's decoding; false when it has already decoded (and given up its input).
  bool Cancel(const std::shared_ptr<Piece>& p) {
    bool decoded;
    {
      std::lock_guard<std::mutex> lk(mu_);
      p->cancelled = true;
      queue_.erase(std::remove(queue_.begin(), queue_.end(), p), queue_.end());
      decoded = p->state == Piece::State::Done;
    }
    workCv_.notify_all();
    return !decoded;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    workCv_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void Work() {
    DecoderMemory memory;
    for (;;) {
      std::shared_ptr<Piece> p;
      {
        std::unique_lock<std::mutex> lk(mu_);
        if (queue_.empty() && !stop_) {
          lk.unlock();
          memory.Trim();  // an idle thread holds no decoder memory
          lk.lock();
        }
        workCv_.wait(lk, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        p = queue_.front();
        queue_.pop_front();
        p->state = Piece::State::Running;
      }
      bool ok = false;
      try {
        ok = DecodeStream(p->stream, memory, pool_, [&](Chunk&& chunk) {
          std::unique_lock<std::mutex> lk(mu_);
          p->buffered += chunk.size;
          p->chunks.push_back(std::move(chunk));
          emitCv_.notify_one();
          // A later block holds its output until it is the next to be written.
          workCv_.wait(lk, [&] { return stop_ || p->cancelled || p->streaming || p->buffered < kHoldLimit; });
          return !stop_ && !p->cancelled;
        });
      } catch (...) {
        ok = false;  // no memory: the caller starts over sequentially and reports it
      }
      std::vector<uint8_t> input;
      {
        std::lock_guard<std::mutex> lk(mu_);
        p->state = ok ? Piece::State::Done : Piece::State::Failed;
        // A block that decoded is never joined: its input can go.
        if (ok && !p->cancelled) input.swap(p->stream);
      }
      emitCv_.notify_one();
    }
  }

  // Writes the next piece's output as it comes. Failed: it did not decode and nothing of it
  // was written; Doubt: it failed after some of its output was written.
  Outcome EmitQueued(Piece& p) {
    std::unique_lock<std::mutex> lk(mu_);
    p.streaming = true;
    workCv_.notify_all();
    bool wrote = false;
    for (;;) {
      emitCv_.wait(
          lk, [&] { return p.state == Piece::State::Done || p.state == Piece::State::Failed || !p.chunks.empty(); });
      if (p.state == Piece::State::Failed) {
        for (Chunk& c : p.chunks) pool_.Put(std::move(c));
        p.chunks.clear();
        return wrote ? Outcome::Doubt : Outcome::Failed;
      }
      std::deque<Chunk> out;
      out.swap(p.chunks);
      p.buffered = 0;
      const bool done = p.state == Piece::State::Done;
      lk.unlock();
      if (done) {
        for (Chunk& c : out) Write(std::move(c));
        return Outcome::Ok;
      }
      // Not checked yet: a false start shows itself before the output, a damaged block after.
      for (Chunk& c : out) Write(std::move(c));
      wrote = wrote || !out.empty();
      lk.lock();
    }
  }

  Outcome DecodeInline(Piece& p) {
    DecoderMemory memory;
    std::deque<Chunk> held;
    size_t heldBytes = 0;
    bool streaming = false;
    const bool ok = DecodeStream(p.stream, memory, pool_, [&](Chunk&& chunk) {
      if (!streaming && heldBytes + chunk.size <= kHoldLimit) {
        heldBytes += chunk.size;
        held.push_back(std::move(chunk));
        return true;
      }
      for (Chunk& c : held) Write(std::move(c));
      held.clear();
      streaming = true;
      Write(std::move(chunk));
      return true;
    });
    if (!ok) {
      for (Chunk& c : held) pool_.Put(std::move(c));
      return streaming ? Outcome::Doubt : Outcome::Failed;
    }
    for (Chunk& c : held) Write(std::move(c));
    return Outcome::Ok;
  }

  void Write(Chunk&& c) {
    total_ += c.size;
    if (maxOutput_ && total_ > maxOutput_) throw CodecError("decompressed data too large");
    md5_.Update(c.data.get(), c.size);
    if (int err = WriteFully(outFd_, c.data.get(), c.size)) throw CodecError("write error: " + ErrorText(err));
    pool_.Put(std::move(c));
  }

  BlockScanner& scanner_;
  const unsigned workers_;
  const size_t budget_;
  const int outFd_;
  const uint64_t maxOutput_;
  std::deque<Event> order_;  // scanned and not yet written, in input order
  unsigned inFlight_ = 0;    // pieces among them
  size_t inFlightCost_ = 0;  // their CostOf
  size_t nextCost_ = 0;      // that of the piece the scanner would find next (its stream's level)
  bool scanEnded_ = false;
  uint64_t total_ = 0;
  Md5 md5_;
  ChunkPool pool_;

  std::mutex mu_;
  std::condition_variable workCv_;  // workers: a piece to decode, room for output, stop
  std::condition_variable emitCv_;  // writer: a piece has output or has ended
  std::deque<std::shared_ptr<Piece>> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

unsigned CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Offset of a regular file's descriptor; -1 for anything that cannot be rewound.
off_t RewindPoint(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

}  // namespace

DecodeSummary Bzip2DecodeToFd(int inFd, int outFd, uint64_t maxOutput, size_t block,
                              const Bzip2DecodeOptions& options) {
  unsigned workers = options.workers ? options.workers : std::min(kMaxWorkers, CoreCount());
  const off_t inStart = RewindPoint(inFd), outStart = RewindPoint(outFd);
  if (workers < 2 || inStart < 0 || outStart < 0) return Bzip2DecodeSequential(inFd, outFd, maxOutput, block);
  {
    BlockScanner scanner(inFd);
    std::deque<Event> scanned;
    unsigned blocks = 0;
    char level = 0;
    while (blocks < kMinBlocks) {
      Event ev = scanner.Next();
      if (ev.kind == Kind::Doubt) break;
      if (ev.kind == Kind::Block && !blocks++) level = ev.piece->level;
      const bool done = ev.kind == Kind::Done;
      scanned.push_back(std::move(ev));
      if (done) break;
    }
    if (blocks >= kMinBlocks) {
      // More threads than blocks that fit into the memory budget at once would only wait.
      const size_t budget = options.memoryBudget ? options.memoryBudget : kDefaultBudget;
      workers = static_cast<unsigned>(std::min<size_t>(workers, budget / CostOf(level)));
      if (options.workers) workers = std::max(workers, 2u);
      if (workers >= 2) {
        ParallelRun run(scanner, workers, budget, outFd, maxOutput);
        DecodeSummary summary;
        if (run.Run(std::move(scanned), summary)) return summary;
      }
    }
  }
  // Small or in doubt: from the start again, one block after the other.
  if (::lseek(inFd, inStart, SEEK_SET) != inStart)
    throw CodecError("cannot rewind compressed data: " + ErrorText(errno));
  if (::lseek(outFd, outStart, SEEK_SET) != outStart || ::ftruncate(outFd, outStart) != 0)
    throw CodecError("cannot rewind output: " + ErrorText(errno));
  return Bzip2DecodeSequential(inFd, outFd, maxOutput, block);
}

}  // namespace updater
