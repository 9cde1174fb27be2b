// Decompression, installation, archives and delete lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/codec/Md5.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/tests/TestRuntime.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"

using namespace UpdateRoutinen;
using novalift_test::TestRuntime;
using updater::testsupport::Bzip2;
namespace fs = std::filesystem;

namespace {

// Covers the way of a downloaded body onto the disk: decompressing, checking the digest, moving it
// into place and acting on archives and delete lists. DecompressTo writes a .tmp side file, and
// Install later renames such a side file over its target. Archive members that are new are written
// at once, while members that differ from an installed file get a side file and an entry in the
// updater's Files. Delete lists and the tar.bz2 exceptions are reached through AfterInstall. This
// text ends the messages for bodies that cannot be unpacked or verified.
const std::string kRetry =
    "\n\rVermutlich ist ein Fehler beim Download aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung.";

// A descriptor over `bytes` (a real file, as the HTTP client hands over its body).
updater::UniqueFd BodyOf(const fixtures::TempDir& dir, const std::string& bytes) {
  auto p = dir.write("body", bytes);
  return updater::UniqueFd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(DecompressTo, GoodBadAndUnverifiedBodies) {
  std::string data(100000, 'a');
  // Every seventh byte is changed so that the data does not shrink to almost nothing and the
  // damage below hits real content.
  for (size_t i = 0; i < data.size(); i += 7) data[i] = char('A' + i % 26);
  std::string good = Bzip2(data);
  std::string md5 = updater::Md5Hex(data);
  std::string corrupt = good;
  // Flipping bits in the middle leaves header and length intact, so the fault only shows up while
  // decompressing.
  corrupt[good.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::string body;
    // No value means that no check is made. An empty string is still a digest to compare with, and
    // it fails.
    std::optional<std::string> digest;
    DecompressResult want;
    const char* logTail;  // "" when nothing is logged
  };
  // Two bzip2 streams in a row must give the data of both, 200000 bytes, so decoding may not stop
  // at the first end mark. A body that is cut short or empty is reported as not decompressible,
  // while an intact body with another digest fails verification.
  for (const auto& c : std::vector<Case>{
           {"good", good, md5, DecompressResult::Placed, ""},
           {"good, twice concatenated", good + good, updater::Md5Hex(data + data), DecompressResult::Placed, ""},
           {"unchecked", good, std::nullopt, DecompressResult::Placed, ""},
           {"corrupt", corrupt, md5, DecompressResult::Failed, " konnte nicht dekomprimiert werden."},
           {"truncated", good.substr(0, good.size() - 10), md5, DecompressResult::Failed,
            " konnte nicht dekomprimiert werden."},
           {"empty body", "", md5, DecompressResult::Failed, " konnte nicht dekomprimiert werden."},
           {"wrong digest", good, std::string(32, '0'), DecompressResult::Failed, " konnte nicht verifiziert werden."},
           {"empty digest", good, std::string(), DecompressResult::Failed, " konnte nicht verifiziert werden."},
       }) {
    TestRuntime t;
    t.Folder.Write("t.txt", "old");
    fixtures::TempDir dir;
    auto fd = BodyOf(dir, c.body);
    std::string target = t.Dir() + "t.txt";
    // The data goes to the side file first and takes the target's name only after the check, which
    // is why a failure leaves "old" in place.
    EXPECT_EQ(DecompressTo(t.Rt, fd.Get(), target + ".tmp", target, c.digest), c.want) << c.what;
    if (c.want == DecompressResult::Placed) {
      EXPECT_EQ(t.Folder.Read("t.txt").size(), c.body == good ? data.size() : 2 * data.size()) << c.what;
      EXPECT_FALSE(t.Folder.Exists("t.txt.tmp"));
      EXPECT_TRUE(t.Messages().empty()) << c.what;
    } else {
      EXPECT_EQ(t.Folder.Read("t.txt"), "old") << c.what;  // the installed file is untouched
      // Exactly one message is logged for a failure, naming the target and not the side file.
      EXPECT_EQ(t.Messages(), std::vector<std::string>{"Die Update-Datei \"" + target + "\"" + c.logTail + kRetry})
          << c.what;
    }
  }
}

TEST(DecompressTo, AFailedRenameIsLoggedAndReportedToTheUpdateInformation) {
  TestRuntime t;
  t.Folder.Write("current.ini/blocker", "x");  // a non-empty folder where the file should go
  fixtures::TempDir dir;
  auto fd = BodyOf(dir, Bzip2("[Prg]\n"));
  std::string target = t.Dir() + "current.ini";
  // The body was fine and only the last step failed, so the result differs from Failed and a
  // caller can tell the two apart.
  EXPECT_EQ(DecompressTo(t.Rt, fd.Get(), target + ".tmp", target, std::nullopt), DecompressResult::PlaceFailed);
  // 21 is EISDIR on Linux. The failed deletion does not end the attempt; the rename is still tried
  // and logs its own error.
  EXPECT_EQ(t.Messages(),
            (std::vector<std::string>{"Datei kann nicht gelöscht werden: " + target + " (21)",
                                      "Datei kann nicht umbenannt werden: " + target + ".tmp => " + target + " (21)"}));
}

TEST(Install, ModesTimesAndOneRename) {
  struct Case {
    std::string name;
    unsigned sideMode;
    unsigned want;
  };
  // The ending decides the mode whatever its letter case: .SH and .lx become executable, and .bz2
  // gets 0644 even from 0700. Names without such an ending, including .neu, keep the mode of the
  // side file.
  for (const auto& c : std::vector<Case>{{"run.SH", 0600, 0755},
                                         {"tool.lx", 0644, 0755},
                                         {"data.tar.bz2", 0700, 0644},
                                         {"Helvar", 0640, 0640},
                                         {"novalift.lx.neu", 0600, 0600}}) {
    TestRuntime t;
    TUpdater u(t.Rt);
    TFileUpdate f;
    // The owner is the updater whose file list takes up members found while unpacking an archive.
    f.Owner = &u;
    f.Name = c.name;
    f.Target = f.Installed = t.Dir() + c.name;
    // A date of 0 is applied as it is and gives the file the time 0, not the current time.
    f.FileDate = 0;
    t.Folder.Write(c.name, "old");
    ino_t oldInode = t.Folder.Inode(c.name);
    t.Folder.Write(c.name + ".tmp", "new", c.sideMode);
    ino_t sideInode = t.Folder.Inode(c.name + ".tmp");
    // An archive can be unpacked after it is placed, so its side file needs to be a readable,
    // empty tar instead of "new".
    if (c.name == "data.tar.bz2")
      t.Folder.Write(c.name + ".tmp", Bzip2(updater::testsupport::TarArchive().TarBytes()), c.sideMode);
    ASSERT_TRUE(Install(t.Rt, f)) << c.name;
    EXPECT_FALSE(t.Folder.Exists(c.name + ".tmp"));
    EXPECT_EQ(t.Folder.Mode(c.name), c.want) << c.name;
    EXPECT_EQ(t.Folder.MTime(c.name), 0) << c.name;
    EXPECT_NE(t.Folder.Inode(c.name), oldInode);
    // The archive's side file was written a second time after sideInode was read, so that number
    // is compared for the other names only.
    if (c.name != "data.tar.bz2") {
      // The same inode proves a rename. A copy would have its own inode and could be seen half
      // written.
      EXPECT_EQ(t.Folder.Inode(c.name), sideInode);
    }
  }
  // A target that cannot be replaced: false, nothing logged, the side file stays.
  TestRuntime t;
  TUpdater u(t.Rt);
  TFileUpdate f;
  f.Owner = &u;
  f.Name = "d";
  f.Target = f.Installed = t.Dir() + "d";
  // A folder with content cannot be replaced by renaming a file onto it.
  t.Folder.Write("d/inside", "keep");
  t.Folder.Write("d.tmp", "new");
  EXPECT_FALSE(Install(t.Rt, f));
  EXPECT_TRUE(t.Folder.Exists("d.tmp"));
  EXPECT_EQ(t.Folder.Read("d/inside"), "keep");
  EXPECT_TRUE(t.Messages().empty());
}

TEST(Archives, UpMembersAreLowerCasedComparedAndWrittenOrQueued) {
  TestRuntime t;
  t.Folder.Write("same.txt", "same");
  t.Folder.Write("diff.txt", "old");
  fs::create_symlink("same.txt", t.Folder / "alias.txt");  // same contents through a link: left alone
  updater::testsupport::UpArchive up;
  // Names are lower-cased before they are looked up, so SAME.txt meets same.txt and Diff.TXT meets
  // diff.txt. A folder entry and a link stand among the files to show that neither upsets the
  // rest.
  up.File("Bin/Tool.LX", "tool", {2025, 3, 8, 7, 5, 10})
      .Folder("Bin/")
      .Symlink("link", "/etc/passwd")
      .File("SAME.txt", "same")
      .File("Alias.txt", "same")
      .File("Diff.TXT", "new", {2024, 12, 24, 18, 0, 0})
      .File("../escape.txt", "x")
      .File("/abs.txt", "x");
  up.Write(t.Folder / "pack.up");
  TUpdater u(t.Rt);
  t.Clock = updater::FixedClock(novalift_test::kNow, 3600);  // the member's time is local time
  UnpackUp(t.Rt, u, "pack.up");
  EXPECT_EQ(t.Folder.Read("bin/tool.lx"), "tool");
  // 07:05:10 in the archive is local time one hour ahead of UTC, so the stored time is 06:05:10.
  EXPECT_EQ(t.Folder.MTime("bin/tool.lx"), updater::EpochFromCivil({2025, 3, 8, 7, 5, 10}) - 3600);
  // The link entry is skipped without a message, unlike the two names that leave the folder.
  EXPECT_FALSE(t.Folder.Exists("link"));
  EXPECT_EQ(t.Folder.Read("diff.txt"), "old");
  // A file that exists with other content is not overwritten here; the new bytes wait beside it
  // until the queued entry is installed.
  EXPECT_EQ(t.Folder.Read("diff.txt.tmp"), "new");
  EXPECT_EQ(fs::read_symlink(t.Folder / "alias.txt"), "same.txt");
  EXPECT_FALSE(t.Folder.Exists("alias.txt.tmp"));
  ASSERT_EQ(u.Files.size(), 1u);
  EXPECT_EQ(u.Files[0]->Name, "diff.txt");
  EXPECT_EQ(u.Files[0]->Target, t.Dir() + "diff.txt");
  // The queued entry carries the digests of both versions, worked out from the contents because
  // the archive is the only source for this file.
  EXPECT_EQ(u.Files[0]->Md5Expected, updater::Md5Hex("new"));
  EXPECT_EQ(u.Files[0]->Md5Actual, updater::Md5Hex("old"));
  // The side file already has the member's date, so a rename alone completes the update.
  EXPECT_EQ(t.Folder.MTime("diff.txt.tmp"), u.Files[0]->FileDate);
  EXPECT_FALSE(fs::exists(t.Folder.Path().parent_path() / "escape.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Ungültiger Pfad im Archiv \"pack.up\": ../escape.txt",
                                                    "Ungültiger Pfad im Archiv \"pack.up\": /abs.txt"}));
}

TEST(Archives, TarEntriesWithModesLinksAndHostileNames) {
  TestRuntime t("[Prg]\n", novalift_test::kNow, 7200);
  fixtures::TempDir outside;
  t.Folder.Write("keep.txt", "old");
  t.Folder.Write("was-file", "x");
  updater::testsupport::TarArchive tar;
  // The mix covers plain entries, an existing file, a link over a file, a link out of the folder
  // with a file behind it, names that climb out or start at the root, and two kinds that are not
  // unpacked.
  tar.Dir("./", 0700)
      .Dir("etc/", 0700)
      .File("etc/run", "#!/bin/sh\n", 04755, 1735787045)
      .File("keep.txt", "new", 0600)
      .Symlink("was-file", "etc/run")
      .Symlink("out", outside.path().string())
      .File("out/planted", "evil")
      .File("../up.txt", "evil")
      .File("/abs-tar.txt", "evil")
      .HardLink("hard", "etc/run")
      .Fifo("fifo");
  // The archive lies in sub, but its members land relative to the application folder: etc/run and
  // not sub/etc/run.
  fs::create_directory(t.Folder / "sub");
  tar.WriteTarBz2(t.Folder / "sub/a.tar.bz2");
  TUpdater u(t.Rt);
  UnpackTarBz2(t.Rt, u, "sub/a.tar.bz2");
  EXPECT_EQ(t.Folder.Read("etc/run"), "#!/bin/sh\n");
  EXPECT_EQ(t.Folder.Mode("etc/run"), 0755u);  // set-user bit dropped
  // Tar times are shifted by the zone offset as well, here by 7200 seconds.
  EXPECT_EQ(t.Folder.MTime("etc/run"), 1735787045 - 7200);
  // A link takes the place of an existing file at once, without a side file or a queue entry.
  EXPECT_EQ(fs::read_symlink(t.Folder / "was-file"), "etc/run");
  EXPECT_EQ(t.Folder.Read("keep.txt.tmp"), "new");
  // The side file keeps the mode given in the archive, which Install later keeps or changes
  // according to the name.
  EXPECT_EQ(t.Folder.Mode("keep.txt.tmp"), 0600u);
  ASSERT_EQ(u.Files.size(), 1u);
  EXPECT_EQ(u.Files[0]->Name, "keep.txt");
  // The name out/planted looks harmless by itself. It is refused because the link "out" from the
  // same archive leads elsewhere, so the check has to look at the disk and not just at the text.
  EXPECT_FALSE(fs::exists(outside / "planted"));
  EXPECT_FALSE(fs::exists(t.Folder.Path().parent_path() / "up.txt"));
  EXPECT_FALSE(fs::exists("/abs-tar.txt"));
  // Hard links and fifos are passed over without a message, whereas the three refused paths are
  // logged below.
  EXPECT_FALSE(fs::exists(t.Folder / "hard"));
  EXPECT_FALSE(fs::exists(t.Folder / "fifo"));
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Ungültiger Pfad im Archiv \"sub/a.tar.bz2\": out/planted",
                                                    "Ungültiger Pfad im Archiv \"sub/a.tar.bz2\": ../up.txt",
                                                    "Ungültiger Pfad im Archiv \"sub/a.tar.bz2\": /abs-tar.txt"}));
  // A damaged archive writes nothing.
  t.Folder.Write("bad.tar.bz2",
                 Bzip2(updater::testsupport::TarArchive().File("new.txt", "x").TarBytes()).substr(0, 30));
  // 30 bytes are too few for the compressed stream, and unpacking throws instead of logging.
  EXPECT_THROW(UnpackTarBz2(t.Rt, u, "bad.tar.bz2"), std::exception);
  EXPECT_FALSE(t.Folder.Exists("new.txt"));
}

TEST(Archives, FourArchivesStayPackedOnlyUnderTheirWholeName) {
  // The full entry name is compared without regard to letter case, so FILORA.tar.bz2 stays packed.
  // With "sub/" in front it is another name and is unpacked. The .TAR.BZ2 ending is recognised in
  // capitals too.
  for (const auto& c : std::vector<std::pair<std::string, bool>>{{"FILORA.tar.bz2", false},
                                                                 {"homedir.tar.bz2", false},
                                                                 {"webdir.tar.bz2", false},
                                                                 {"varnokweb.tar.bz2", false},
                                                                 {"sub/filora.tar.bz2", true},
                                                                 {"other.TAR.BZ2", true}}) {
    TestRuntime t;
    fs::create_directory(t.Folder / "sub");
    updater::testsupport::TarArchive().File("inner.txt", "x").WriteTarBz2(t.Folder / c.first);
    TUpdater u(t.Rt);
    TFileUpdate f;
    f.Owner = &u;
    f.Name = c.first;
    f.Target = t.Dir() + c.first;
    AfterInstall(t.Rt, f);
    EXPECT_EQ(t.Folder.Exists("inner.txt"), c.second) << c.first;
  }
}

TEST(Archives, DeleteListStaysInsideTheFolder) {
  TestRuntime t;
  fixtures::TempDir outside;
  outside.write("victim/file", "keep");
  t.Folder.Write("sub/old/a", "x");
  t.Folder.Write("sub/old/b", "x");
  t.Folder.Write("sub/gone.txt", "x");
  t.Folder.Write("sub/  padded  ", "x");
  t.Folder.Write("sub/keep.txt", "x");
  fs::create_directory_symlink(outside / "victim", t.Folder / "sub/link");
  // Lines may end in \r\n, \r or \n, and names count from the folder of the list, so "old" means
  // sub/old. A leading slash is dropped, which makes the full path of the outside folder a name
  // below sub that does not exist. The line of blanks is ignored.
  t.Folder.Write("sub/delete",
                 "old\r\n/gone.txt\r  keep.txt  \n   \nlink\n../../x\n" + (outside / "victim").string() + "\n");
  // Both lines lead back to the application folder itself, once directly and once by way of sub.
  t.Folder.Write("delete", ".\nsub/..\n");
  TUpdater u(t.Rt);
  TFileUpdate f;
  f.Owner = &u;
  f.Name = "sub/delete";
  f.Target = t.Dir() + "sub/delete";
  AfterInstall(t.Rt, f);  // not named "delete" exactly: nothing happens
  EXPECT_TRUE(t.Folder.Exists("sub/gone.txt"));
  // Letter case does not matter for the name. Only Name is changed; Target still points to
  // sub/delete, which provides the list and its base folder.
  f.Name = "Delete";
  AfterInstall(t.Rt, f);
  // A folder goes together with its contents.
  EXPECT_FALSE(t.Folder.Exists("sub/old"));
  EXPECT_FALSE(t.Folder.Exists("sub/gone.txt"));
  EXPECT_TRUE(t.Folder.Exists("sub/keep.txt"));  // the line keeps its blanks
  EXPECT_TRUE(t.Folder.Exists("sub/  padded  "));
  EXPECT_FALSE(fs::exists(t.Folder / "sub/link"));  // the link is removed, not followed
  EXPECT_EQ(outside.read("victim/file"), "keep");
  // The list file itself is left in place after it has been carried out.
  EXPECT_TRUE(t.Folder.Exists("sub/delete"));
  // The application folder itself is never removed.
  f.Name = "delete";
  f.Target = t.Dir() + "delete";
  AfterInstall(t.Rt, f);
  EXPECT_TRUE(t.Folder.Exists("delete"));
  std::string sub = t.Dir() + "sub/";
  // Names that match nothing, such as the padded keep.txt, leave no trace in the log. A refused
  // line is logged as it was written and does not stop the lines after it.
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{
                              "Lösche Verzeichnis " + sub + "old", "Lösche Datei " + sub + "gone.txt",
                              "Lösche Datei " + sub + "link", "Ungültiger Pfad in der Löschliste: ../../x",
                              "Ungültiger Pfad in der Löschliste: .", "Ungültiger Pfad in der Löschliste: sub/.."}));
}

}  // namespace
