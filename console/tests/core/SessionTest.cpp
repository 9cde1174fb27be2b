#include <gtest/gtest.h>

#include "console/core/Paths.hpp"
#include "console/core/Session.hpp"
#include "console/core/Share.hpp"
#include "console/core/Texts.hpp"
#include "console/tests/fixtures/TestSupport.hpp"

using namespace qh;
using qh::test::Journal;
using qh::test::RecordingRunner;
using qh::test::ScriptedDialogs;
using qh::test::TempRoot;

namespace {

TEST(ShareHelpers, ProxyUrl) {
  struct Case {
    const char *host, *port, *user, *password, *url;
  } cases[] = {
      {"proxy", "", "", "", "http://proxy"},
      {"proxy", "3128", "", "", "http://proxy:3128"},
      {"proxy", "3128", "u", "p", "http://u:p@proxy:3128"},
      {"proxy", "", "u", "", "http://u:@proxy"},
      // only an empty user or port is left out; blanks are text as typed
      {"proxy", "", " ", "p", "http://%20:p@proxy"},
      // only what would change the URL's meaning is encoded; ":" in the user would end it
      {"proxy", "8080", "dom\\us:er", "p@ss:w/rd#1%?", "http://dom%5Cus%3Aer:p%40ss:w%2Frd%231%25%3F@proxy:8080"},
      {"proxy", "", "a.b_c~d-e", "!$&'()*+,;=x", "http://a.b_c~d-e:!$&'()*+,;=x@proxy"},
      {" proxy", "80", "", "", "http:// proxy:80"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyUrl(c.host, c.port, c.user, c.password), c.url) << c.url;
}

TEST(ShareHelpers, MountPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/config"},        {"   ", "/config"}, {"Daten", "/config/Daten"}, {"a\\b\\c", "/config/a/b/c"},
      {" x ", "/config/ x "},
  };
  for (const auto& [pfad, path] : cases) EXPECT_EQ(mountPath(pfad), path) << pfad;
}

TEST(ShareHelpers, UserDomainSplitsAtTheFirstAt) {
  struct Case {
    const char *user, *domain, *outUser, *outDomain;
    bool split;
  } cases[] = {
      {"admin", "DOM", "admin", "DOM", false},
      {"admin@firma.lan", "", "admin", "firma.lan", true},
      {"a@b@c", "old", "a", "b@c", true},
      {"@dom", "", "", "dom", true},
  };
  for (const auto& c : cases) {
    UserDomain ud = splitUserDomain(c.user, c.domain);
    EXPECT_EQ(ud.user, c.outUser);
    EXPECT_EQ(ud.domain, c.outDomain);
    EXPECT_EQ(ud.split, c.split);
  }
}

TEST(ShareHelpers, MountTestNeedsConfigAsAWholePathAfterABlank) {
  const std::pair<const char*, bool> cases[] = {
      {"//srv/share /config cifs rw 0 0\n", true},       {"//srv/share\t/config\tcifs rw 0 0\n", true},
      {"//srv/share /config/Daten cifs rw 0 0\n", true}, {"//srv/share /config", true},
      {"//srv/share /config2 cifs rw 0 0\n", false},     {"//srv/share /config_old cifs rw 0 0\n", false},
      {"//srv/config /mnt cifs rw 0 0\n", false},        {"", false},
  };
  for (const auto& [text, mounted] : cases) EXPECT_EQ(isMounted(text), mounted) << text;
}

class SessionTest : public ::testing::Test {
 protected:
  TempRoot root_;
  Journal journal_;
  RecordingRunner runner_{journal_};
  ScriptedDialogs dialogs_{journal_};

  std::unique_ptr<Session> session() { return std::make_unique<Session>(Root(root_.base()), runner_, dialogs_); }
};

TEST_F(SessionTest, MountShareWritesCredentialsAndQuotesEveryArgument) {
  struct Case {
    const char* ini;
    const char* pwd;
    const char* line;
  } cases[] = {
      {"", "username=\npassword=\n", "run /Quayhand/domount.sh '' '' /config"},
      {"[CIFS]\nServer=files\nFreigabe=Daten Share\nLogin=op\nPassword=it's\nDomain=  \nPfad=a\\b\nv1=1\n",
       "username=op\npassword=it's\n", "run /Quayhand/domount.sh files 'Daten Share' /config/a/b ,vers=1.0"},
      {"[CIFS]\nServer=10.0.0.5\nFreigabe=cfg\nLogin=op\nPassword=pw\nDomain= FIRMA\nv1=0\n",
       "username=op\npassword=pw\ndomain= FIRMA\n", "run /Quayhand/domount.sh 10.0.0.5 cfg /config"},
  };
  for (const auto& c : cases) {
    root_.write(paths::kQuayhandIni, c.ini);
    root_.write(paths::kQhPwd, "old\n", 0644);
    auto s = session();
    s->MountShare();
    EXPECT_EQ(root_.read(paths::kQhPwd), c.pwd);
    EXPECT_EQ(root_.mode(paths::kQhPwd), 0600u);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{c.line});
  }
}

TEST_F(SessionTest, ShareMountedReReadsConfigIniOnlyWhenMounted) {
  auto s = session();
  root_.write(paths::kConfigIni, "[Proxy]\nHost=a\n");
  EXPECT_FALSE(s->ShareMounted());
  EXPECT_EQ(s->ConfigIni(), nullptr);

  root_.mountShare();
  ASSERT_TRUE(s->ShareMounted());
  ASSERT_NE(s->ConfigIni(), nullptr);
  EXPECT_EQ(s->ConfigIni()->readString("Proxy", "Host"), "a");

  root_.write(paths::kConfigIni, "[Proxy]\nHost=b\n");
  ASSERT_TRUE(s->ShareMounted());
  EXPECT_EQ(s->ConfigIni()->readString("Proxy", "Host"), "b");

  // Unmounted later: the last object stays.
  root_.write(paths::kProcMounts, "proc /proc proc rw 0 0\n");
  EXPECT_FALSE(s->ShareMounted());
  ASSERT_NE(s->ConfigIni(), nullptr);
  EXPECT_EQ(s->ConfigIni()->readString("Proxy", "Host"), "b");
}

TEST_F(SessionTest, WriteProxyIni) {
  const std::string nl = "/Quayhand/config/Varnok/conf/Novalift.ini";
  auto s = session();
  root_.write(nl, "[Prg]\nVarnok=2016\n");
  s->WriteProxyIni(nl, false);  // not connected: nothing
  EXPECT_EQ(root_.read(nl), "[Prg]\nVarnok=2016\n");

  root_.mountShare();
  root_.write(paths::kConfigIni, "[Proxy]\nHost=proxy\nPort=3128\nLogin=u\nPassword=p\n");
  ASSERT_TRUE(s->ShareMounted());
  s->WriteProxyIni(nl, false);
  EXPECT_EQ(root_.read(nl), "[Prg]\nVarnok=2016\n\n[Proxy]\nHost=proxy\nPort=3128\nLogin=u\nPassword=p\n");
  s->WriteProxyIni(nl, true);
  EXPECT_EQ(root_.read(nl), "[Prg]\nVarnok=2016\n\n[Proxy]\nHost=localhost\nPort=8080\nLogin=\nPassword=\n");

  s->WriteProxyIni("/Quayhand/config/Filora/conf/Novalift.ini", false);  // missing: skipped
  EXPECT_FALSE(root_.exists("/Quayhand/config/Filora/conf/Novalift.ini"));

  // A file that cannot be written: the message names the logical path.
  root_.mkdir("/Quayhand/config/Bad/Novalift.ini/sub");
  dialogs_.expectMessage(std::string(texts::kMsgSpeicherFehler) + "/Quayhand/config/Bad/Novalift.ini");
  s->WriteProxyIni("/Quayhand/config/Bad/Novalift.ini", false);
}

TEST_F(SessionTest, GuardedTurnsAnExceptionIntoAnErrorBox) {
  auto s = session();
  dialogs_.expectError("boom");
  bool after = false;
  s->guarded([] { throw std::runtime_error("boom"); });
  s->guarded([&] { after = true; });
  EXPECT_TRUE(after);
}

TEST_F(SessionTest, ShareFilesCannotLeaveTheShareThroughLinks) {
  auto s = session();
  root_.mkdir("/Quayhand/config");
  root_.mkdir("/outside");
  ASSERT_EQ(::symlink(root_.path("/outside").c_str(), root_.path("/Quayhand/config/TLSProxy").c_str()), 0);
  EXPECT_THROW(s->writeShareFile("/Quayhand/config/TLSProxy/Dom_x.txt", "x\n"), std::runtime_error);
  EXPECT_THROW(s->ensureShareDir("/Quayhand/config/TLSProxy/conf"), std::runtime_error);
  EXPECT_FALSE(root_.exists("/outside/Dom_x.txt"));
  s->ensureShareDir("/Quayhand/config/Varnok/conf");
  s->writeShareFile("/Quayhand/config/Varnok/conf/smtp.ini", "[SMTP]\n");
  EXPECT_EQ(root_.read("/Quayhand/config/Varnok/conf/smtp.ini"), "[SMTP]\n");
  s->removeShareFile("/Quayhand/config/Varnok/conf/smtp.ini");
  s->removeShareFile("/Quayhand/config/Varnok/conf/smtp.ini");  // missing: no error
  EXPECT_FALSE(root_.exists("/Quayhand/config/Varnok/conf/smtp.ini"));
}

}  // namespace
