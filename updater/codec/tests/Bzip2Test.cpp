#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <random>

#include <gtest/gtest.h>

#include "updater/codec/Bzip2Decode.hpp"
#include "updater/codec/Bzip2Reader.hpp"
#include "updater/codec/CodecError.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/common/FileLock.hpp"
#include "updater/common/UniqueFd.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"

using namespace updater;
using testsupport::Bzip2;

namespace {

// Text that compresses to several blocks' worth of input but is not trivially repetitive.
std::string Sample(size_t size, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size);
  while (s.size() < size) s += "line " + std::to_string(rng() % 5000) + " of the sample\n";
  s.resize(size);
  return s;
}

class Bzip2Test : public ::testing::Test {
 protected:
  // Writes `compressed` to a file and decodes it into another; returns the summary and the output.
  DecodeSummary Decode(const std::string& compressed, std::string& output, uint64_t max = 0, size_t block = 10240) {
    dir_.Write("in.bz2", compressed);
    UniqueFd in(open((dir_ / "in.bz2").c_str(), O_RDONLY));
    UniqueFd out(open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    struct Reader {
      testsupport::ProgramFolder& d;
      std::string& o;
      ~Reader() { o = d.Read("out"); }  // also after a throw: what was written so far
    } reader{dir_, output};
    return Bzip2DecodeToFd(in.Get(), out.Get(), max, block);
  }
  testsupport::ProgramFolder dir_;
};

TEST_F(Bzip2Test, DecodesWithDigestAtAnyInputBlockSize) {
  const std::string plain = Sample(300000);
  const std::string z = Bzip2(plain);
  for (size_t block : {size_t{1}, size_t{7}, size_t{16}, size_t{17}, size_t{10240}, size_t{1} << 20}) {
    std::string out;
    DecodeSummary s = Decode(z, out, 0, block);
    EXPECT_EQ(out, plain) << block;
    EXPECT_EQ(s.size, plain.size());
    EXPECT_EQ(s.md5, Md5Hex(plain));
  }
}

TEST_F(Bzip2Test, ConcatenatedStreamsAndTrailingBytes) {
  const std::string a = Sample(20000, 2), b = Sample(5000, 3);
  struct Case {
    std::string input, expected;
  } cases[] = {
      {Bzip2(a) + Bzip2(b), a + b},
      {Bzip2(a) + Bzip2("") + Bzip2(b), a + b},
      {Bzip2(a) + "trailing junk", a},  // not another stream: ignored, as bzip2 -d does
      {Bzip2(a) + "\n", a},
      {Bzip2(""), ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.input, out).md5, Md5Hex(c.expected));
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(Bzip2Test, BadInputThrows) {
  const std::string plain = Sample(100000, 4);
  const std::string z = Bzip2(plain);
  std::string corrupt = z;
  corrupt[corrupt.size() / 2] ^= 0x10;
  std::string badSecond = Bzip2("abc") + "BZh9" + std::string(40, 'x');  // a further stream that is broken
  const std::string cases[] = {
      z.substr(0, z.size() - 1),  // end-of-stream marker cut off
      z.substr(0, z.size() / 2),  // truncated body
      z.substr(0, 4),             // header only
      corrupt,                    // damaged block
      "",                         // empty body
      "<html>500</html>",         // not bzip2 at all
      badSecond,
  };
  for (const auto& input : cases) {
    std::string out;
    EXPECT_THROW(Decode(input, out), CodecError) << input.size();
  }
}

TEST_F(Bzip2Test, OutputCap) {
  const std::string plain = Sample(50000, 5);
  std::string out;
  EXPECT_NO_THROW(Decode(Bzip2(plain), out, plain.size()));
  EXPECT_THROW(Decode(Bzip2(plain), out, plain.size() - 1), CodecError);
  EXPECT_LE(out.size(), plain.size());
}

TEST_F(Bzip2Test, ReaderServesSmallReads) {
  const std::string plain = Sample(40000, 6);
  dir_.Write("in.bz2", Bzip2(plain) + Bzip2(plain));
  UniqueFd in(open((dir_ / "in.bz2").c_str(), O_RDONLY));
  Bzip2Reader r(in.Get());
  std::string got;
  char buf[3];
  while (size_t n = r.Read(buf, sizeof buf)) got.append(buf, n);
  EXPECT_EQ(got, plain + plain);
  EXPECT_EQ(r.BytesOut(), got.size());
  EXPECT_EQ(r.Read(buf, sizeof buf), 0u);
}

TEST(Md5, KnownDigestsAndUnlockedFileRead) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  testsupport::ProgramFolder dir;
  const std::string big = Sample(10240 * 3 + 17, 7);  // crosses block borders
  dir.Write("app.lx", big);
  // A program that holds a lock on its own executable must not stop the digest.
  FileLock held = FileLock::TryOpen((dir / "app.lx").string(), O_RDONLY);
  ASSERT_TRUE(held);
  EXPECT_EQ(Md5OfFile((dir / "app.lx").string()), Md5Hex(big));
  EXPECT_FALSE(FileLock::TryOpen((dir / "app.lx").string(), O_RDONLY));  // and it took none itself
  EXPECT_THROW(Md5OfFile((dir / "missing").string()), std::system_error);
  EXPECT_THROW(Md5OfFile(dir.Path().string()), std::system_error);  // a folder cannot be read
  // A fifo without a writer would block the pass for good.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  EXPECT_THROW(Md5OfFile((dir / "pipe").string()), std::system_error);
}

}  // namespace
