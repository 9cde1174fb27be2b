// The block-parallel decoder against the sequential one on the same input: the same bytes and
// digest, or the same error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "updater/codec/Bzip2Decode.hpp"
#include "updater/codec/Bzip2Reader.hpp"
#include "updater/codec/CodecError.hpp"
#include "updater/common/UniqueFd.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"

using namespace updater;
using testsupport::Bzip2;

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;

// Text with runs of random bytes, as an update file might hold.
std::string Mixed(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    for (int i = 0; i < 400; ++i) s += "entry " + std::to_string(rng() % 9000) + " of the list\n";
    for (int i = 0; i < 3000; ++i) s += static_cast<char>(rng());
  }
  s.resize(size);
  return s;
}

// Bytes whose symbol map in a block header spells `magic`: after the block's CRC, origPtr and
// the 16-bit map of used ranges, one 16-bit map per range follows; three ranges whose maps are
// the three 16-bit parts of the magic put it into the compressed bits of every such block.
std::string Forging(uint64_t magic, size_t size, unsigned seed) {
  std::vector<char> alphabet;
  for (int range = 0; range < 3; ++range) {
    const unsigned map = static_cast<unsigned>(magic >> (32 - 16 * range)) & 0xFFFF;
    for (int k = 0; k < 16; ++k)
      if (map & (0x8000u >> k)) alphabet.push_back(static_cast<char>(16 * range + k));
  }
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    s[i] = alphabet[i < alphabet.size() ? i : rng() % alphabet.size()];
    // A run of four would add its length byte to the map.
    while (i >= 3 && s[i] == s[i - 1] && s[i] == s[i - 2] && s[i] == s[i - 3]) s[i] = alphabet[rng() % alphabet.size()];
  }
  return s;
}

// Bit positions of every block magic (false ones included) and end marker in `z`.
std::vector<uint64_t> MagicPositions(const std::string& z, uint64_t magic) {
  std::vector<uint64_t> found;
  uint64_t window = 0;
  for (uint64_t bit = 0; bit < 8 * z.size(); ++bit) {
    window = ((window << 1) | ((static_cast<uint8_t>(z[bit / 8]) >> (7 - bit % 8)) & 1)) & ((uint64_t{1} << 48) - 1);
    if (bit >= 47 && window == magic) found.push_back(bit - 47);
  }
  return found;
}

std::string FlipBit(std::string z, uint64_t bit) {
  z[bit / 8] = static_cast<char>(z[bit / 8] ^ (0x80 >> (bit % 8)));
  return z;
}

struct Outcome {
  std::optional<std::string> error;  // what() of the CodecError
  std::string output;
  DecodeSummary summary;
};

class Bzip2DecodeTest : public ::testing::Test {
 protected:
  Outcome Run(const std::string& input, bool parallel, uint64_t max) {
    dir_.Write("in.bz2", input);
    UniqueFd in(open((dir_ / "in.bz2").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd out(open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    Outcome o;
    try {
      Bzip2DecodeOptions options;
      options.workers = 4;
      o.summary = parallel ? Bzip2DecodeToFd(in.Get(), out.Get(), max, 10240, options)
                           : Bzip2DecodeSequential(in.Get(), out.Get(), max);
    } catch (const CodecError& e) {
      o.error = e.what();
    }
    o.output = dir_.Read("out");
    return o;
  }
  testsupport::ProgramFolder dir_;
};

TEST_F(Bzip2DecodeTest, SameBytesOrSameErrorAsSequential) {
  const std::string plain = Mixed(1500000, 1);  // 15 blocks at level 1
  const std::string z = Bzip2(plain, 1);
  const std::vector<uint64_t> blocks = MagicPositions(z, kBlockMagic);
  const uint64_t end = MagicPositions(z, kEndMagic).back();
  ASSERT_GE(blocks.size(), 10u);
  const std::string forgedBlock = Bzip2(Mixed(250000, 2) + Forging(kBlockMagic, 250000, 3) + Mixed(250000, 4), 1);
  const std::string forgedEnd = Bzip2(Mixed(250000, 5) + Forging(kEndMagic, 150000, 6) + Mixed(250000, 7), 1);
  ASSERT_GE(MagicPositions(forgedBlock, kBlockMagic).size(), 8u + 1);  // 8 blocks, at least one forged start
  ASSERT_GE(MagicPositions(forgedEnd, kEndMagic).size(), 2u);
  std::string runs;  // runs of one byte: each block decodes to megabytes
  for (int i = 0; runs.size() < 24000000; ++i) runs += std::string(1000 + 7 * i, static_cast<char>('a' + i % 26));

  struct Case {
    const char* name;
    std::string input;
    uint64_t max;
    bool threads;  // the blocks go to worker threads (rather than straight to the sequential path)
    bool fails;
  } cases[] = {
      {"one block", Bzip2(plain.substr(0, 50000), 1), 0, false, false},
      {"two blocks", Bzip2(plain.substr(0, 150000), 1), 0, false, false},
      {"many blocks", z, 0, true, false},
      {"many blocks, level 9", Bzip2(Mixed(3000000, 8), 9), 0, true, false},
      {"concatenated streams and trailing bytes",
       Bzip2(plain.substr(0, 400000), 1) + Bzip2("", 1) + Bzip2(plain.substr(400000), 2) + Bzip2("x", 1) + "tail", 0,
       true, false},
      {"forged block magic inside compressed bits", forgedBlock, 0, true, false},
      {"forged end marker inside compressed bits", forgedEnd, 0, false, false},
      {"truncated at a block boundary", z.substr(0, blocks[7] / 8), 0, false, true},
      {"truncated inside a block", z.substr(0, (blocks[7] + blocks[8]) / 16), 0, false, true},
      {"truncated in the end marker", z.substr(0, end / 8 + 3), 0, false, true},
      {"flipped bit in a block", FlipBit(z, (blocks[5] + blocks[6]) / 2), 0, false, true},
      {"flipped bit in a block's CRC", FlipBit(z, blocks[5] + 60), 0, false, true},
      {"flipped bit in the combined CRC", FlipBit(z, end + 60), 0, false, true},
      {"flipped bit in the end marker", FlipBit(z, end + 20), 0, false, true},
      {"output cap hit mid-stream", z, plain.size() / 2, false, true},
      {"long runs: megabytes from one block", Bzip2(runs, 1), 0, true, false},
      {"long runs over the output cap", Bzip2(runs, 1), runs.size() / 3, false, true},
      {"output cap just met", z, plain.size(), true, false},
      {"second stream broken", z + "BZh1" + std::string(100, 'x'), 0, false, true},
      {"not bzip2", "<html>500</html>" + z, 0, false, true},
      {"empty", "", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome seq = Run(c.input, false, c.max);
    const Outcome par = Run(c.input, true, c.max);
    ASSERT_EQ(seq.error.has_value(), c.fails) << seq.error.value_or("");
    EXPECT_EQ(par.error, seq.error);
    if (c.fails) continue;
    EXPECT_TRUE(par.output == seq.output) << par.output.size() << " bytes instead of " << seq.output.size();
    EXPECT_EQ(par.summary.md5, seq.summary.md5);
    EXPECT_EQ(par.summary.size, seq.summary.size);
    EXPECT_EQ(par.summary.workers >= 2, c.threads) << par.summary.workers;
  }
}

TEST_F(Bzip2DecodeTest, FalseBlockStartsAreJoinedNotDecodedSequentially) {
  const std::string plain = Mixed(200000, 9) + Forging(kBlockMagic, 450000, 10) + Mixed(200000, 11);
  const Outcome par = Run(Bzip2(plain, 1), true, 0);
  ASSERT_FALSE(par.error) << *par.error;
  EXPECT_TRUE(par.output == plain);
  EXPECT_GE(par.summary.workers, 2u);
  EXPECT_GE(par.summary.joins, 3u);  // one per block made of the forging alphabet alone
}

}  // namespace
