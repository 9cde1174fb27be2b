// Settings file forms, the log, encodings and the program frame.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/IniFile.hpp"
#include "updater/novalift/SettingsFile.hpp"
#include "updater/novalift/UpdateEinstellungen.hpp"
#include "updater/novalift/tests/TestRuntime.hpp"

using namespace UpdateRoutinen;
using novalift_test::kNow;
using novalift_test::TestRuntime;
using UpdateEinstellungen::IniFile;

namespace {

// Exercises the program frame around an update pass: reading and saving Novalift.ini, writing the
// log, building the request and handling command words. IniFile works on text in memory, and
// SettingsFile ties the same operations to a locked file on disk. The Frame tests mostly go
// through a TestRuntime, whose State carries the settings and switches that logging, HTTP client
// creation and RunPass share. Tests that call StartProgram must release the settings first, since
// it opens them itself.
const char* kConsoleIni =
    "[Prg]\nQuayhand=2023\n\n[Config]\nNoClientRun=1\n\n[Proxy]\nHost=proxy.lan\nPort=3128\nLogin=\nPassword=a\"b=c\n";

TEST(IniFile, ConsoleFileComesBackByteIdenticalAndForeignLinesSurviveWrites) {
  IniFile ini = IniFile::Parse(kConsoleIni);
  EXPECT_EQ(ini.Serialize(), kConsoleIni);
  // Section and key are found regardless of letter case, and the line is split at its first '=',
  // so the password keeps both its quote and its own '='.
  EXPECT_EQ(ini.ReadString("proxy", "PASSWORD", ""), "a\"b=c");

  IniFile other =
      IniFile::Parse("; by hand\r\n[prg]\r\n  Quayhand = 2023 \r\n# note\r\nodd line\r\n\r\n[PRG]\r\nB=1\r\n");
  // "Prg" finds the existing [prg] section, and the header keeps its spelling too. The blanks
  // around the key and value are gone after the write.
  other.WriteString("Prg", "QUAYHAND", "2024");  // key spelling kept
  other.WriteString("Status", "LastUpdate", "08.03.2026");
  other.DeleteKey("prg", "b");
  // Line ends become plain \n, the second [PRG] is merged into the first, and a blank line is put
  // before a section. Comments and the odd line keep their place.
  EXPECT_EQ(other.Serialize(),
            "; by hand\n\n[prg]\nQuayhand=2024\n# note\nodd line\n\n[Status]\nLastUpdate=08.03.2026\n");
}

TEST(IniFile, TypedReadsFollowTheValueForms) {
  IniFile ini = IniFile::Parse(
      "[S]\nb1=1\nb2=1x\nb3=true\nb4=0\nb5=\ni1=12\ni2=+3\ni3=1e3\ni4=2147483648\ni5=-7\n"
      "d1=5-3-26\nd2=19-12-2025\nd3=1-1-75\nd4=1-1-76\nd5=31-2-26\nd6=5.3.26\nd7=19-12-25\nd8=1-1-7\n");
  struct BoolCase {
    const char* key;
    bool def;
    bool want;
  };
  // An empty value falls back to the default just like an absent key. The word "true" is read as
  // false even though the default is true, whereas "1x" still counts as true.
  for (auto c : {BoolCase{"b1", false, true}, BoolCase{"b2", false, true}, BoolCase{"b3", true, false},
                 BoolCase{"b4", true, false}, BoolCase{"b5", true, true}, BoolCase{"absent", true, true}})
    EXPECT_EQ(ini.ReadBool("s", c.key, c.def), c.want) << c.key;
  struct IntCase {
    const char* key;
    int32_t want;
  };
  // A value that is not a whole number in the int32 range gives the default: "1e3" is not cut to
  // 1, and 2147483648 is one above the maximum.
  for (auto c : {IntCase{"i1", 12}, IntCase{"i2", 3}, IntCase{"i3", -1}, IntCase{"i4", -1}, IntCase{"i5", -7},
                 IntCase{"absent", -1}})
    EXPECT_EQ(ini.ReadInteger("S", c.key, -1), c.want) << c.key;
  struct DateCase {
    const char* key;
    const char* want;
  };
  // The form is day-month-year with dashes and a two-digit year. A four-digit or one-digit year,
  // dots and the impossible 31 February are refused.
  for (auto c :
       {DateCase{"d1", "5-3-26"}, DateCase{"d2", nullptr}, DateCase{"d3", "1-1-75"}, DateCase{"d4", "1-1-76"},
        DateCase{"d5", nullptr}, DateCase{"d6", nullptr}, DateCase{"d7", "19-12-25"}, DateCase{"d8", nullptr}}) {
    auto d = ini.ReadDate("S", c.key, kNow, 0);
    if (!c.want) {
      EXPECT_FALSE(d) << c.key;
      continue;
    }
    ASSERT_TRUE(d) << c.key;
    EXPECT_EQ(updater::IniDate(*d, 0), c.want) << c.key;
  }
  // The century window: 75 lies ahead (2075), 76 behind (1976).
  EXPECT_EQ(updater::CivilFromEpoch(*ini.ReadDate("S", "d3", kNow, 0)).year, 2075);
  // Seen from 2026, year 75 is 49 years ahead and is taken as 2075. Year 76 would be 50 years
  // ahead, so it falls back a century to 1976.
  EXPECT_EQ(updater::CivilFromEpoch(*ini.ReadDate("S", "d4", kNow, 0)).year, 1976);
}

TEST(SettingsFile, SavesInPlaceUnderItsLockAndAnyOtherOpenFails) {
  fixtures::TempDir dir;
  dir.write("Novalift.ini", kConsoleIni);
  struct stat before;
  ASSERT_EQ(::stat((dir / "Novalift.ini").c_str(), &before), 0);
  // The folder is passed with its trailing slash. s has to stay alive for the rest of the test,
  // because it holds the lock that makes the second Open throw, even within the same process.
  auto s = UpdateEinstellungen::SettingsFile::Open(dir.path().string() + "/");
  EXPECT_THROW(UpdateEinstellungen::SettingsFile::Open(dir.path().string() + "/"), std::runtime_error);
  s.WriteString("Status", "LastUpdate", "08.03.2026");
  // Both changes are on disk while s is still open; there is no separate save call.
  s.DeleteKey("Proxy", "Password");
  struct stat after;
  ASSERT_EQ(::stat((dir / "Novalift.ini").c_str(), &after), 0);
  // An unchanged inode shows that the file was rewritten in place. Replacing it by a rename would
  // leave the lock on the old file while others open the new one.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(dir.read("Novalift.ini"),
            "[Prg]\nQuayhand=2023\n\n[Config]\nNoClientRun=1\n\n[Proxy]\nHost=proxy.lan\nPort=3128\nLogin=\n\n"
            "[Status]\nLastUpdate=08.03.2026\n");
  EXPECT_THROW(UpdateEinstellungen::SettingsFile::Open(dir.path().string() + "/missing/"), std::runtime_error);
}

TEST(Encoding, UrlEncodeKeepsOnlyItsSet) {
  struct Case {
    std::string in, out;
  };
  // A blank becomes '+', so a real '+' has to be escaped as %2B. Escaping works byte by byte with
  // capital hex digits, which turns the two-byte UTF-8 letter into two escapes.
  for (const auto& c :
       {Case{"|A|B C|", "%7CA%7CB+C%7C"}, Case{"2025/06/25", "2025%2F06%2F25"}, Case{"*-._@azAZ09", "*-._@azAZ09"},
        Case{"~!+", "%7E%21%2B"}, Case{"\xC3\xBC", "%C3%BC"}, Case{"", ""}})
    EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
  EXPECT_EQ(OsText(), "Linux Kernel ");
  // The login part before the host is masked for the log. An '@' that comes later, in the path, is
  // no login and leaves the URL as it is.
  EXPECT_EQ(LoggableUrl("https://u:pw@h:1/upd/a@b"), "https://***@h:1/upd/a@b");
  EXPECT_EQ(LoggableUrl("https://h/upd/a@b"), "https://h/upd/a@b");
}

// Client with canned headers: Get does nothing and there is no body descriptor, since HeaderValue
// needs just the header lines.
struct HeaderClient : UpdateEinstellungen::HttpClient {
  std::vector<std::string> H;
  std::string T;
  void Get(const std::string&) override {}
  int Status() const override { return 200; }
  const std::string& StatusText() const override { return T; }
  const std::vector<std::string>& Headers() const override { return H; }
  int BodyFd() override { return -1; }
};

TEST(Encoding, HeaderValueTakesTheFirstLineThatBeginsWithTheName) {
  HeaderClient c;
  // The order matters, as the first fitting line wins over "second". The comparison is
  // case-sensitive, so "location" skips the first three lines, and the blank after the value is
  // trimmed.
  c.H = {"Content-Type: x", "Location: https://a/b ", "Location: second", "location: lower", "Locationx:y"};
  EXPECT_EQ(UpdateEinstellungen::HeaderValue(c, "Location"), "https://a/b");
  EXPECT_EQ(UpdateEinstellungen::HeaderValue(c, "location"), "lower");
  EXPECT_EQ(UpdateEinstellungen::HeaderValue(c, "Missing"), "");
  c.H = {"Locationx:y", "Location:\t\x01z\r"};
  EXPECT_EQ(UpdateEinstellungen::HeaderValue(c, "Location"), ":y");  // begins with the name: cut after it and one more
}

TEST(Frame, SetAppDirTakesTheLastAtArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // An argument counts only when '@' is its first character, so "x@/d" leaves the folder of the
  // executable in force. A missing final slash is added, which turns a bare "@" into "/", and a
  // relative folder stays relative.
  for (const auto& c : {Case{{}, "/opt/nl/"}, Case{{"@/a", "force", "@/b"}, "/b/"}, Case{{"@/c/"}, "/c/"},
                        Case{{"@rel"}, "rel/"}, Case{{"@", ""}, "/"}, Case{{"x@/d"}, "/opt/nl/"}})
    EXPECT_EQ(SetAppDir("/opt/nl/novalift.lx", c.args), c.want);
}

TEST(Frame, LogLinesEchoAndMonthlyRotation) {
  TestRuntime t;
  // A log last written in November 2025 is rotated by the first entry of the pass, once.
  t.Folder.Write("Novalift.log", "old\n");
  t.Folder.SetMTime("Novalift.log", 1763900000);  // 23-11-25
  t.Rt.State.LogToConsole = true;
  // Rotation is tried while this flag is false, so clearing it stands for the start of a pass.
  t.Rt.State.LogRotated = false;
  LogMessage(t.Rt, "eins\n\rzwei");
  // The log is made to look old again. A second rotation would now move "eins" out of
  // Novalift.log; the next entry must leave it there.
  t.Folder.SetMTime("Novalift.log", 1763900000);
  LogMessage(t.Rt, "drei");
  // The archive name comes from the month of the log's last write, not from the current clock.
  EXPECT_EQ(t.Folder.Read("Novalift-2025-11.log"), "old\n");
  EXPECT_EQ(t.Folder.Read("Novalift.log"), "8-3-26 07:05:09: eins\n\rzwei\n8-3-26 07:05:09: drei\n");
  // The console gets the bare text without the time stamp, and line breaks inside a message pass
  // through unchanged.
  EXPECT_EQ(t.Out.str(), "eins\n\rzwei\ndrei\n");
  // Midnight writes the date alone.
  t.Clock.Set(1772928000);
  t.Rt.State.LogToConsole = false;
  LogMessage(t.Rt, "vier");
  EXPECT_EQ(t.Folder.Log().back().stamp, "8-3-26");
}

TEST(Frame, LogExceptionWritesTheStack) {
  TestRuntime t;
  try {
    throw UpdateError("kaputt");
  } catch (const std::exception& e) {
    LogException(t.Rt, "Fehler beim Update: ", e);
  }
  auto m = t.Messages();
  // One exception gives two log entries, the prefix with the message text and then the stack.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "Fehler beim Update: kaputt");
  ASSERT_EQ(m[1].rfind("Stacktrace:\n  $", 0), 0u);
  std::string first = m[1].substr(std::string("Stacktrace:\n  $").size(), 16);
  // Addresses differ from run to run, so only their form is checked: 16 capital hex digits after
  // the '$'.
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(Frame, LicenceLinesAndUserAgent) {
  struct Case {
    std::string ini;
    std::vector<std::string> list;
    std::string data;
  };
  // The [LizenzDaten] values form the list, with empty ones kept. Without that section the list is
  // the single value from [Config], and without that "Default". The user agent uses the [Config]
  // value even when the section exists, hence K1 beside the list x and "".
  for (const auto& c : {Case{"[Prg]\n", {"Default"}, "Default"},
                        Case{"[Config]\nLizenzDaten=K1\n[LizenzDaten]\na=x\nb=\n", {"x", ""}, "K1"},
                        Case{"[Config]\nLizenzDaten=K1\n", {"K1"}, "K1"}}) {
    TestRuntime t(c.ini);
    // The old content must vanish, so the list is replaced and not extended.
    std::vector<std::string> list{"stale"};
    UpdateEinstellungen::GetLicenceList(t.Rt, list);
    EXPECT_EQ(list, c.list) << c.ini;
    EXPECT_EQ(UpdateEinstellungen::NewHttpClient(t.Rt)->UserAgent, "Novalift (2025/06/25): " + c.data);
  }
}

TEST(Frame, ProxySettingsAreUsedUnlessNoproxy) {
  TestRuntime t("[Proxy]\nHost=10.0.0.1\nLogin=u\nPassword=p\n");
  auto c = UpdateEinstellungen::NewHttpClient(t.Rt);
  EXPECT_EQ(c->ProxyHost, "10.0.0.1");
  // The settings name no port, so 8080 is the default.
  EXPECT_EQ(c->ProxyPort, "8080");
  EXPECT_EQ(c->ProxyUser, "u");
  EXPECT_EQ(c->ProxyPass, "p");
  t.Rt.State.UseProxy = false;
  EXPECT_EQ(UpdateEinstellungen::NewHttpClient(t.Rt)->ProxyHost, "");
}

TEST(Frame, UpdateInfoUrlGolden) {
  TestRuntime one("[Prg]\nQuayhand=2023\n");
  // Program names are enclosed in bars, so "|Quayhand|" becomes %7CQuayhand%7C. The '+' before
  // "&prg" is the trailing blank of OsText.
  EXPECT_EQ(
      UpdateInfoUrl(one.Rt),
      "https://127.0.0.1:1/upd/current?exe=2025%2F06%2F25&win=Linux+Kernel+&prg=%7CQuayhand%7C&vorab=0&usr=Default");
  TestRuntime three("[Config]\nBaseURL=https://h/b/\n[Prg]\nA=1\nB=2\n[LizenzDaten]\nx=L 1\ny=\nz=L|3\n");
  three.Rt.State.VorabLevel = 3;
  // The first licence is sent as usr and later ones as usr1, usr2 and so on. The empty y keeps its
  // number, otherwise z would move up to usr1. The bar inside "L|3" is escaped like the separators
  // in prg.
  EXPECT_EQ(
      UpdateInfoUrl(three.Rt),
      "https://h/b/current?exe=2025%2F06%2F25&win=Linux+Kernel+&prg=%7CA%7CB%7C&vorab=3&usr=L+1&usr1=&usr2=L%7C3");
  TestRuntime none("[Config]\nx=1\n");
  // Without programs a single bar is left rather than an empty parameter.
  EXPECT_NE(UpdateInfoUrl(none.Rt).find("&prg=%7C&"), std::string::npos);
}

TEST(Frame, PreReleaseExpiresAfter28Days) {
  // 29 days before kNow (8-3-26): 7-2-26. The level read stays for this pass.
  TestRuntime t("[Config]\nVorabLevel=3\nLastVorabLevel=7-2-26\n");
  t.Folder.Write("novalift.lx", "");
  // The runtime's settings object has to go first, because StartProgram opens the same file and a
  // second Open under the lock fails.
  t.Rt.State.Settings.reset();
  StartProgram(t.Rt, t.Dir() + "novalift.lx", {});
  EXPECT_EQ(t.Rt.State.VorabLevel, 3);
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Vorab-Zeitraum abgelaufen, Start=07.02.2026", "SaveVorab: 0"}));
  // The file already holds level 0 and today's date, so the next start reads the normal level
  // although this pass still runs with 3.
  EXPECT_EQ(t.IniText(), "[Config]\nVorabLevel=0\nLastVorabLevel=8-3-26\n");

  // Less than 28 days and the absent key: nothing happens.
  for (const char* ini : {"[Config]\nVorabLevel=2\nLastVorabLevel=9-2-26\n", "[Config]\nVorabLevel=2\n"}) {
    TestRuntime u(ini);
    u.Rt.State.Settings.reset();
    StartProgram(u.Rt, u.Dir() + "novalift.lx", {});
    EXPECT_EQ(u.Rt.State.VorabLevel, 2);
    EXPECT_TRUE(u.Messages().empty());
    EXPECT_EQ(u.IniText(), ini);
  }
}

TEST(Frame, CommandWordsAndDoAutoRun) {
  // DoAutoRun "true" reads as false: no request, nothing logged; capitals and dashes are no words.
  TestRuntime t("[Config]\nDoAutoRun=true\n");
  // "FORCE" and "-force" are ignored silently, while the three lower-case words set their switches
  // even though the pass itself does not run.
  RunPass(t.Rt, {"FORCE", "-force", "log", "pack", "noproxy"});
  EXPECT_TRUE(t.Messages().empty());
  EXPECT_TRUE(t.Rt.State.AutoMode);
  EXPECT_TRUE(t.Rt.State.LogToConsole);
  EXPECT_TRUE(t.Rt.State.PackMode);
  EXPECT_FALSE(t.Rt.State.UseProxy);
  EXPECT_FALSE(t.Rt.State.ForceMode);
  // "force" runs the pass whatever DoAutoRun says; without the key the pass runs by default.
  struct Case {
    std::string ini;
    std::vector<std::string> words;
  };
  for (const auto& c : {Case{"[Config]\nDoAutoRun=0\n", {"force"}}, Case{"[Prg]\n", {}}}) {
    TestRuntime run(c.ini);
    RunPass(run.Rt, c.words);
    auto m = run.Messages();
    ASSERT_FALSE(m.empty()) << c.ini;
    // Only the first entry is compared, because what follows depends on how the request turns out.
    EXPECT_EQ(m.front(), "Suche nach Programmaktualisierungen: Vorab=0, Default") << c.ini;
  }
}

TEST(Frame, ReplacementToolStartsOnTheNeuFiles) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> tools;
  };
  // A start needs both a waiting .neu file and the tool itself. The .lx files belong to helvar.lx
  // and the plain NovaliftBG.neu to Helvar, so the last case starts two tools, Helvar first.
  for (const auto& c :
       std::vector<Case>{{{"novalift.lx.neu"}, {}},
                         {{"helvar.lx"}, {}},
                         {{"novalift.lx.neu", "helvar.lx"}, {"helvar.lx"}},
                         {{"novaliftbg.lx.neu", "helvar.lx"}, {"helvar.lx"}},
                         {{"NovaliftBG.neu", "Helvar", "novalift.lx.neu", "helvar.lx"}, {"Helvar", "helvar.lx"}}}) {
    TestRuntime t;
    for (const auto& f : c.files) t.Folder.Write(f, "x");
    StartReplacementTools(t.Rt);
    std::vector<std::string> want;
    // The command is just the quoted path of the tool, with no arguments.
    for (const auto& tool : c.tools) want.push_back(ShellQuote(t.Dir() + tool));
    EXPECT_EQ(t.Runner.Commands, want);
  }
  // A quote inside the path closes the quoted text, adds an escaped quote and opens it again.
  // Everything else, including $(x), stays literal for the shell.
  EXPECT_EQ(ShellQuote("/a b/it's $(x)/helvar.lx"), "'/a b/it'\\''s $(x)/helvar.lx'");
}

}  // namespace
