/*
 * Tests ZipReader, ZipWriter and TarReader on real files in a ProgramFolder. Inputs from the
 * archive builders are opened through the readers, and names, times, kinds and contents are
 * compared with what went in. Damaged, truncated and foreign inputs must end in CodecError, and
 * the writer's output is also read by Python's zipfile as an independent check.
 */
#include <fcntl.h>
#include <unistd.h>
#include <map>

#include <gtest/gtest.h>

#include "updater/codec/CodecError.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/codec/TarReader.hpp"
#include "updater/codec/ZipReader.hpp"
#include "updater/common/UniqueFd.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using namespace updater;
using namespace updater::testsupport;

namespace {

// Joins the blocks handed to the sink, since one member may arrive in several calls.
std::string ReadMember(ZipReader& z, size_t i) {
  std::string s;
  z.Read(i, [&](const char* d, size_t n) { s.append(d, n); });
  return s;
}

TEST(ZipReader, DirectoryOrderNamesTimesAndKinds) {
  ProgramFolder dir;
  // Larger than the reader's 10240-byte block, so the contents have to arrive in several pieces.
  const std::string big(100000, 'q');
  UpArchive()
      .File("Bin/Tool.LX", "tool", {2025, 3, 8, 7, 5, 10})
      .Folder("Bin/", {2024, 12, 31, 23, 59, 58})
      .Symlink("Link", "Bin/Tool.LX")
      .File("a.txt", big, {1999, 1, 2, 3, 4, 6})
      .Write(dir / "p.up");
  ZipReader z((dir / "p.up").string());
  const auto& e = z.Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].name, "Bin/Tool.LX");  // stored name, case kept
  // DOS times keep seconds in steps of two, so only even ones come back unchanged: 10 is stored as
  // 5 and decodes to 10.
  EXPECT_EQ(e[0].dosDateTime, DosFromCivil({2025, 3, 8, 7, 5, 10}));
  EXPECT_EQ(e[0].time, (CivilTime{2025, 3, 8, 7, 5, 10}));
  EXPECT_FALSE(e[0].isFolder || e[0].isSymlink);
  // The folder was added after a file inside it and stays second: entries are not sorted.
  EXPECT_TRUE(e[1].isFolder);
  EXPECT_FALSE(e[1].isSymlink);
  EXPECT_TRUE(e[2].isSymlink);
  EXPECT_FALSE(e[2].isFolder);
  EXPECT_EQ(e[3].size, big.size());
  EXPECT_EQ(ReadMember(z, 0), "tool");
  EXPECT_EQ(z.Md5(3), Md5Hex(big));
  EXPECT_EQ(ReadMember(z, 0), "tool");  // members can be read again, in any order
  // The contents of a symbolic link member are its target.
  EXPECT_EQ(ReadMember(z, 2), "Bin/Tool.LX");
}

TEST(ZipReader, DamagedArchivesThrow) {
  ProgramFolder dir;
  for (ZipDamage how : {ZipDamage::Data, ZipDamage::Crc, ZipDamage::Size}) {
    UpArchive().File("x.txt", std::string(5000, 'x') + "tail").File("y.txt", "fine").Write(dir / "bad.up");
    CorruptFirstZipMember(dir / "bad.up", how);
    // Opening succeeds, because the directory can still be walked; the error appears when the
    // contents are read.
    ZipReader z((dir / "bad.up").string());
    EXPECT_THROW(z.Md5(0), CodecError);
    EXPECT_EQ(ReadMember(z, 1), "fine");  // the reader is still usable
  }
  dir.Write("not.up", "this is not a zip archive");
  EXPECT_THROW(ZipReader((dir / "not.up").string()), CodecError);
  EXPECT_THROW(ZipReader((dir / "missing.up").string()), CodecError);
}

TEST(ZipWriter, RoundTripKeepsNamesAndRawTimes) {
  ProgramFolder dir;
  // 70000 bytes take AddFile seven blocks: six of 10240 and one of 8560.
  const std::string content(70000, 'z');
  dir.Write("src.bin", content);
  const uint32_t t1 = DosFromCivil({2025, 6, 25, 12, 34, 56}), t2 = DosFromCivil({1980, 1, 1, 0, 0, 0});
  {
    ZipWriter w((dir / "out.zip").string());
    w.AddFile("sub/Src.bin", (dir / "src.bin").string(), t1);
    w.BeginEntry("streamed.txt", t2);
    w.Write("ab", 2);
    w.Write("cd", 2);
    w.EndEntry();
    w.Close();
  }
  ZipReader z((dir / "out.zip").string());
  ASSERT_EQ(z.Entries().size(), 2u);
  EXPECT_EQ(z.Entries()[0].name, "sub/Src.bin");
  EXPECT_EQ(z.Entries()[0].dosDateTime, t1);
  EXPECT_EQ(z.Entries()[1].dosDateTime, t2);
  EXPECT_EQ(ReadMember(z, 0), content);
  EXPECT_EQ(ReadMember(z, 1), "abcd");
  // Other readers see the same archive (no zip64 headers on small entries).
  ProcessOptions o;
  // testzip() reads each member and gives None when the CRCs hold. The last field printed is the
  // length of the extra data, which a zip64 header would make larger than 0.
  o.argv = {"/usr/bin/env", "python3", "-c",
            "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.testzip() is None or sys.exit(1); "
            "print(' '.join(f'{i.filename}:{i.file_size}:{i.date_time}:{len(i.extra)}' for i in z.infolist()))",
            (dir / "out.zip").string()};
  ProcessResult r = RunProcess(o);
  EXPECT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(r.out, "sub/Src.bin:70000:(2025, 6, 25, 12, 34, 56):0 streamed.txt:4:(1980, 1, 1, 0, 0, 0):0\n");
  EXPECT_THROW(ZipWriter((dir / "no/such/dir/x.zip").string()), CodecError);
}

TEST(TarReader, EntriesWithModesLinksAndContents) {
  ProgramFolder dir;
  const std::string longName = std::string(120, 'n') + "/file.txt";  // needs a pax or GNU header
  const std::string data(50000, 'd');
  dir.Write("a.tar", TarArchive()
                         .Dir("bin", 0750, 1700000000)
                         .File("bin/tool.lx", "tool", 04755, 1700000001)
                         .File(longName, data, 0600, 1700000002)
                         .Symlink("current", "bin/tool.lx")
                         .HardLink("hard", "bin/tool.lx")
                         .Fifo("pipe")
                         .File("../escape", "x")
                         .File("\xc3\x9c#1.txt", "u")  // UTF-8 name, read in the C locale
                         .TarBytes());
  UniqueFd fd(open((dir / "a.tar").c_str(), O_RDONLY));
  TarReader r(fd.Get());
  std::vector<TarEntry> entries;
  std::map<std::string, std::string> contents;
  TarEntry e;
  // The same e serves each round, so Next() has to reset it, or later entries would keep the
  // symbolic link's target.
  while (r.Next(e)) {
    if (e.name != "bin/tool.lx") {  // left unread: the reader must skip it by itself
      std::string s;
      r.ReadData([&](const char* d, size_t n) { s.append(d, n); });
      contents[e.name] = s;
    }
    entries.push_back(e);
  }
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].name, "\xc3\x9c#1.txt");
  EXPECT_EQ(entries[0].type, TarEntryType::Directory);
  EXPECT_EQ(entries[0].name, "bin/");
  EXPECT_EQ(entries[1].type, TarEntryType::Regular);
  EXPECT_EQ(entries[1].mode & 0777, 0755u);
  // The set-user bit has to survive the 07777 mask in Next(), which the check above does not show.
  EXPECT_EQ(entries[1].mode, 04755u);
  EXPECT_EQ(entries[1].mtime, 1700000001);
  EXPECT_EQ(entries[2].name, longName);
  EXPECT_EQ(contents[longName], data);
  EXPECT_EQ(entries[3].type, TarEntryType::Symlink);
  EXPECT_EQ(entries[3].linkTarget, "bin/tool.lx");
  EXPECT_EQ(entries[4].type, TarEntryType::Other);  // hard link
  EXPECT_EQ(entries[5].type, TarEntryType::Other);  // fifo
  EXPECT_EQ(entries[6].name, "../escape");          // stored as is; the caller applies the path rule
  EXPECT_EQ(contents["../escape"], "x");
}

TEST(TarReader, TruncatedOrForeignDataThrowsAndEmptyDataHasNoEntries) {
  ProgramFolder dir;
  const std::string tar = TarArchive().File("a", std::string(20000, 'a')).File("b", "b").TarBytes();
  // Counts entries and reads their contents too, so damage inside the data surfaces as well as
  // damage in headers.
  auto entries = [&](const std::string& bytes) {
    dir.Write("x.tar", bytes);
    UniqueFd fd(open((dir / "x.tar").c_str(), O_RDONLY));
    TarReader r(fd.Get());
    TarEntry e;
    size_t n = 0;
    while (r.Next(e)) r.ReadData([](const char*, size_t) {}), ++n;
    return n;
  };
  // The cut leaves the 512-byte header and half of the 20000 content bytes, so Next() finds the
  // entry and ReadData() throws.
  EXPECT_THROW(entries(tar.substr(0, 512 + 10000)), CodecError);
  EXPECT_THROW(entries("<html>not a tar</html>"), CodecError);
  EXPECT_EQ(entries(""), 0u);
  // Zero-filled 512-byte blocks mark the end of a tar archive; here are 20 of them and no entry
  // before.
  EXPECT_EQ(entries(std::string(10240, '\0')), 0u);
  // The uncut bytes give both entries, so the first throw came from the cut.
  EXPECT_EQ(entries(tar), 2u);
}

}  // namespace
