#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "console/core/CommandRunner.hpp"
#include "console/core/Paths.hpp"
#include "console/core/Texts.hpp"
#include "console/tests/ui/WindowTest.hpp"
#include "console/ui/QtDialogs.hpp"

using namespace qh;
using namespace qh::test;
using Lines = std::vector<std::string>;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}

const QStringList kCreationCaptions = {"FirebirdSQL-Datenbank",
                                       "TLS-Proxy",
                                       "Varnok-Serverkomponente",
                                       "VarnokWEB-Server",
                                       "Filora-Dokumentenmanagement",
                                       "HTTP-Applikation",
                                       "Novalift-Verzeichnisse",
                                       "Service-Zugang",
                                       "SSH-Zugang"};

// The probes of LoadConfig, in the window's LoadConfig order.
const Lines kLoadConfigProbes = {
    "run systemctl is-active meshagent.service >/dev/null",
    "run /Quayhand/container_status.sh Varnok",
    "run /Quayhand/container_status.sh VarnokWeb",
    "run systemctl is-active ssh >/dev/null",
    "run /Quayhand/container_status.sh Filora",
    "run /Quayhand/container_status.sh HTTPApplikation",
    "run /Quayhand/container_status.sh Firebird",
    "run /Quayhand/container_status.sh TLSProxy",
};

Lines plus(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(WindowTest, FirstStartWithAnEmptyQuayhandIni) {
  TServerSteuerung& w = window();
  w.FormCreate();

  EXPECT_EQ(journal_.take(), Lines{"run /Quayhand/domount.sh '' '' /config"});
  EXPECT_EQ(root_.read(paths::kQhPwd), "username=\npassword=\n");
  EXPECT_EQ(root_.mode(paths::kQhPwd), 0600u);
  EXPECT_EQ(root_.read(paths::kNovaliftIni), "[Prg]\nQuayhand=2023\n");
  EXPECT_EQ(root_.mode(paths::kNovaliftIni), 0600u);
  EXPECT_FALSE(root_.exists(paths::kQuayhandIni));  // nothing to split, nothing saved
  EXPECT_EQ(session().ConfigIni(), nullptr);

  EXPECT_EQ(w.windowTitle(), "Server-Steuerung");
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w.pageControl()->currentWidget()->objectName(), "tsKonfiguration");
  EXPECT_EQ(captions(), kCreationCaptions);
  EXPECT_EQ(w.module()->currentIndex(), 8);  // each add opens its item: "SSH-Zugang"
  EXPECT_EQ(w.mdVarnok->height(), 208 + 3);
  EXPECT_EQ(w.mdAgent->height(), 79 + 3);
  EXPECT_EQ(w.mdUpdate->height(), 138 + 3);
  EXPECT_TRUE(child<QCheckBox>("ckDHCP")->isChecked());  // design state kept
  EXPECT_EQ(child<QTimer>("tmStatus")->interval(), 1000);
  EXPECT_EQ(child<QTimer>("tmUpdate")->interval(), 10000);
}

TEST_F(WindowTest, StartWithAFilledIniOnAMountedShare) {
  root_.write(paths::kQuayhandIni,
              "[CIFS]\nServer=files\nFreigabe=cfg\nLogin=admin@firma.lan\nDomain=OLD\nPassword=pw\n"
              "Pfad=\nv1=1\n\n[Extra]\nKeep=me\n");
  root_.write(paths::kNovaliftIni, "[Prg]\nQuayhand=2019\nVarnok=2016\n\n[Status]\nLast=1\n", 0644);
  mountWithConfig(readFixture("Config.ini"));
  root_.write(paths::kWiredNetwork, readFixture("wired_static.network"));

  window().FormCreate();

  EXPECT_EQ(edit("edBenutzer")->text(), "admin");
  EXPECT_EQ(edit("edDomain")->text(), "firma.lan");
  EXPECT_EQ(edit("edServer")->text(), "files");
  EXPECT_EQ(edit("edPasswort")->text(), "pw");
  EXPECT_TRUE(child<QCheckBox>("chkV1")->isChecked());
  EXPECT_EQ(root_.read(paths::kQuayhandIni),
            "[CIFS]\nServer=files\nFreigabe=cfg\nLogin=admin\nDomain=firma.lan\nPassword=pw\n"
            "Pfad=\nv1=1\n\n[Extra]\nKeep=me\n");
  EXPECT_EQ(root_.mode(paths::kQuayhandIni), 0600u);

  // Mounted already: no mount; panels loaded in order, then the proxy, then networkd.
  EXPECT_EQ(journal_.take(),
            plus(kLoadConfigProbes, {"run /Quayhand/setproxy.sh http://px:p%40ss:w%2Frd@proxy.example.lan:3128",
                                     "run systemctl start systemd-networkd"}));
  EXPECT_EQ(edit("edProxyHost")->text(), "proxy.example.lan");
  EXPECT_EQ(edit("edProxyPort")->text(), "3128");
  EXPECT_EQ(edit("edProxyBenutzer")->text(), "px");
  EXPECT_EQ(edit("edProxyPasswort")->text(), "p@ss:w/rd");

  // "YES" is not "yes": the box is cleared and the addresses come from the file.
  EXPECT_FALSE(child<QCheckBox>("ckDHCP")->isChecked());
  EXPECT_EQ(edit("edAdresse")->text(), "192.168.10.5/24");
  EXPECT_EQ(edit("edGateway")->text(), "192.168.10.1");
  EXPECT_EQ(edit("edDNS")->text(), "192.168.10.2");

  EXPECT_EQ(root_.read(paths::kNovaliftIni), "[Prg]\nQuayhand=2023\nVarnok=2016\n\n[Status]\nLast=1\n");
  // Captions carry the state of the LoadConfig probes (the runner answers 0).
  EXPECT_EQ(captions()[3], "VarnokWEB (aktiv)");
  EXPECT_EQ(captions()[6], "Novalift-Verzeichnisse");  // LoadConfig sets no state there
}

TEST_F(WindowTest, StartMountsTheShareWhenItIsNotMountedYet) {
  root_.write(paths::kQuayhandIni, "[CIFS]\nServer=files\nFreigabe=cfg\nLogin=op\nPassword=pw\n");
  root_.write(paths::kConfigIni, "[Proxy]\nHost=\n");
  runner_.onRun(paths::kDomount, [&](const Command&) { root_.mountShare(); });
  window().FormCreate();
  EXPECT_EQ(journal_.take(), plus(plus(Lines{"run /Quayhand/domount.sh files cfg /config"}, kLoadConfigProbes),
                                  {"run /Quayhand/removeproxy.sh", "run systemctl start systemd-networkd"}));
  EXPECT_NE(session().ConfigIni(), nullptr);
  // No network file: the box is cleared and the fields stay empty.
  EXPECT_FALSE(child<QCheckBox>("ckDHCP")->isChecked());
  EXPECT_EQ(edit("edAdresse")->text(), "");
}

struct VerbindenCase {
  const char *server, *share, *user, *password;
  std::string message;
  const char* focus;
};

TEST_F(WindowTest, VerbindenChecksEveryFieldInOrder) {
  const VerbindenCase cases[] = {
      {"  ", "cfg", "u", "p", texts::kMsgServerFehlt, "edServer"},
      {"nohost", "cfg", "u", "p", std::string(texts::kMsgServerUnaufloesbar) + "nohost", "edServer"},
      {"10.1.2.3", "", "u", "p", texts::kMsgFreigabeFehlt, "edFreigabe"},
      {"files", "cfg", "", "p", texts::kMsgBenutzerFehlt, "edBenutzer"},
      {"files", "cfg", "u", "", texts::kMsgPasswortFehlt, "edPasswort"},
  };
  resolver_.names = {"files"};
  TServerSteuerung& w = window();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    edit("edServer")->setText(u(c.server));
    edit("edFreigabe")->setText(u(c.share));
    edit("edBenutzer")->setText(u(c.user));
    edit("edPasswort")->setText(u(c.password));
    edit("edDNS")->setFocus();  // somewhere else first
    dialogs_.expectMessage(c.message);
    click("btVerbinden");
    dialogs_.verify();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
  }
  EXPECT_EQ(resolver_.asked, (Lines{"nohost", "files", "files"}));  // the IPv4 text is not looked up
  EXPECT_TRUE(journal_.starting("run ").empty());
  EXPECT_FALSE(root_.exists(paths::kQuayhandIni));
}

TEST_F(WindowTest, VerbindenMountsThroughTheRealShellAndLoadsTheShare) {
  root_.write(paths::kQuayhandIni, "[Keep]\nx=1\n");
  root_.write("/Quayhand/config/Config.ini", "[Proxy]\nHost=proxy\nPort=3128\n");
  // The mount stub "mounts" by writing the test root's /proc/mounts.
  root_.stub("/Quayhand/domount.sh", 0,
             "[ \"$1\" = files ] && mkdir -p \"$ROOT/proc\" && printf '//files/cfg /config cifs rw 0 0\\n' > "
             "\"$ROOT/proc/mounts\"");
  root_.stub("/Quayhand/setproxy.sh");
  root_.stub("/stubs/systemctl", 3);
  root_.stub("/stubs/docker");
  PosixCommandRunner shell(Root(root_.base()),
                           {{"systemctl", root_.path("/stubs/systemctl")}, {"docker", root_.path("/stubs/docker")}},
                           true);
  activeRunner_ = &shell;
  resolver_.names = {"files"};
  window().FormCreate();  // mounts nothing: empty server
  ASSERT_EQ(session().ConfigIni(), nullptr);

  edit("edServer")->setText("files");
  edit("edFreigabe")->setText("cfg");
  edit("edBenutzer")->setText("op@dom");  // typed: stored unsplit until the next start
  edit("edPasswort")->setText("it's secret");
  edit("edPfad")->setText("Sub\\Dir");
  child<QCheckBox>("chkV1")->setChecked(true);
  click("btVerbinden");

  EXPECT_EQ(root_.read(paths::kQuayhandIni),
            "[Keep]\nx=1\n\n[CIFS]\nServer=files\nFreigabe=cfg\nLogin=op@dom\nDomain=\n"
            "Password=it's secret\nPfad=Sub\\Dir\nv1=1\n");
  EXPECT_EQ(root_.mode(paths::kQuayhandIni), 0600u);
  EXPECT_EQ(root_.read(paths::kQhPwd), "username=op@dom\npassword=it's secret\n");
  EXPECT_EQ(root_.stubArgs("/Quayhand/domount.sh"),
            (Lines{"", "", "/config", "--", "files", "cfg", "/config/Sub/Dir", ",vers=1.0", "--"}));
  ASSERT_NE(session().ConfigIni(), nullptr);
  EXPECT_EQ(edit("edProxyHost")->text(), "proxy");
  EXPECT_EQ(root_.stubArgs("/Quayhand/setproxy.sh"), (Lines{"http://proxy:3128", "--"}));
  // Probes of systemctl exit 3: inactive.
  EXPECT_EQ(captions()[8], "SSH-Zugang (inaktiv)");
  Lines sys = root_.stubArgs("/stubs/systemctl");
  ASSERT_GE(sys.size(), 3u);
  EXPECT_EQ(Lines(sys.end() - 3, sys.end()), (Lines{"start", "systemd-networkd", "--"}));
}

TEST_F(WindowTest, VerbindenTakesBlanksInShareUserAndPasswordAsTyped) {
  // Only the server text is trimmed for its test; the other three must not be empty.
  resolver_.names = {"files"};
  edit("edServer")->setText("files");
  edit("edFreigabe")->setText(" ");
  edit("edBenutzer")->setText(" ");
  edit("edPasswort")->setText("  ");
  dialogs_.expectMessage(texts::kMsgMountFehler);
  click("btVerbinden");
  EXPECT_EQ(journal_.take(),
            (Lines{"run /Quayhand/domount.sh files ' ' /config", std::string("message ") + texts::kMsgMountFehler}));
  EXPECT_EQ(root_.read(paths::kQhPwd), "username= \npassword=  \n");
}

TEST_F(WindowTest, VerbindenReportsAShareThatDoesNotMount) {
  resolver_.names = {"files"};
  edit("edServer")->setText("files");
  edit("edFreigabe")->setText("cfg");
  edit("edBenutzer")->setText("op");
  edit("edPasswort")->setText("pw");
  dialogs_.expectMessage(texts::kMsgMountFehler);
  click("btVerbinden");
  EXPECT_EQ(journal_.take(),
            (Lines{"run /Quayhand/domount.sh files cfg /config", std::string("message ") + texts::kMsgMountFehler}));
  EXPECT_EQ(session().ConfigIni(), nullptr);
}

TEST_F(WindowTest, ValuesWithLineBreaksNeverReachAnIniFile) {
  root_.write(paths::kQuayhandIni, "[CIFS]\nServer=old\n");
  resolver_.names = {"files"};
  edit("edServer")->setText("files");
  edit("edFreigabe")->setText("cfg");
  edit("edBenutzer")->setText("op");
  edit("edPasswort")->setText("pw");
  edit("edPasswort")->insert("\n[Evil]");
  ASSERT_TRUE(edit("edPasswort")->text().contains('\n'));
  dialogs_.expectError("Zeilenumbrüche");
  click("btVerbinden");
  EXPECT_EQ(root_.read(paths::kQuayhandIni), "[CIFS]\nServer=old\n");
  EXPECT_TRUE(journal_.starting("run ").empty());
  EXPECT_EQ(session().LocalIni().readString("CIFS", "Server"), "old");
}

TEST_F(WindowTest, AnErrorInAHandlerShowsABoxAndTheWindowGoesOn) {
  root_.mkdir(paths::kQuayhandIni);  // a folder where the file should be: saving fails
  resolver_.names = {"files"};
  edit("edServer")->setText("files");
  edit("edFreigabe")->setText("cfg");
  edit("edBenutzer")->setText("op");
  edit("edPasswort")->setText("pw");
  dialogs_.expectError("Quayhand.ini");
  click("btVerbinden");
  dialogs_.verify();
  click("btnReboot");
  EXPECT_EQ(journal_.starting("run "), Lines{"run reboot"});
}

TEST_F(WindowTest, ProxyButton) {
  dialogs_.expectMessage(texts::kMsgErstVerbinden);
  click("btnProxyAktivieren");
  EXPECT_EQ(journal_.take(), (Lines{std::string("message ") + texts::kMsgErstVerbinden}));

  mountWithConfig("[SMTP]\nHost=mail\n\n[Proxy]\nHost=old\n");
  root_.write("/Quayhand/config/Filora/conf/Novalift.ini", "[Prg]\nX=1\n");
  window().FormCreate();
  journal_.clear();

  edit("edProxyHost")->setText("proxy");
  edit("edProxyPort")->setText("3128");
  edit("edProxyBenutzer")->setText("u");
  edit("edProxyPasswort")->setText("p w");
  dialogs_.expectMessage(texts::kMsgProxyFehler);  // no /tmp/ProxyOk
  click("btnProxyAktivieren");
  EXPECT_EQ(journal_.take(), (Lines{"run /Quayhand/setproxy.sh http://u:p%20w@proxy:3128",
                                    std::string("message ") + texts::kMsgProxyFehler}));
  EXPECT_EQ(root_.read("/Quayhand/config/Config.ini"),
            "[SMTP]\nHost=mail\n\n[Proxy]\nHost=proxy\nPort=3128\nLogin=u\nPassword=p w\n");
  EXPECT_EQ(root_.read(paths::kNovaliftIni),
            "[Prg]\nQuayhand=2023\n\n[Proxy]\nHost=proxy\nPort=3128\nLogin=u\nPassword=p w\n");
  // ProxyAktivieren hands the proxy on to the panels (Filora's file exists).
  EXPECT_EQ(root_.read("/Quayhand/config/Filora/conf/Novalift.ini"),
            "[Prg]\nX=1\n\n[Proxy]\nHost=proxy\nPort=3128\nLogin=u\nPassword=p w\n");

  // Blank host: the remove script, and the marker is still tested.
  root_.write(paths::kProxyOk, "");
  edit("edProxyHost")->setText("  ");
  click("btnProxyAktivieren");
  EXPECT_EQ(journal_.take(), Lines{"run /Quayhand/removeproxy.sh"});
  EXPECT_EQ(root_.read("/Quayhand/config/Config.ini"),
            "[SMTP]\nHost=mail\n\n[Proxy]\nHost=  \nPort=3128\nLogin=u\nPassword=p w\n");
}

TEST_F(WindowTest, NetworkButtonWritesTheFileAndRestartsNetworkd) {
  root_.write(paths::kWiredNetwork, "[Match]\nName=en*\n\n[Network]\nDHCP=no\nAddress=1.2.3.4/8\n", 0640);
  child<QCheckBox>("ckDHCP")->setChecked(true);
  edit("edAdresse")->setText("10.0.0.2/24");
  click("btnNetzwerkAktivieren");
  EXPECT_EQ(root_.read(paths::kWiredNetwork), "[Match]\nName=en*\n\n[Network]\nDHCP=yes\nAddress=\nGateway=\nDNS=\n");
  EXPECT_EQ(root_.mode(paths::kWiredNetwork), 0640u);

  child<QCheckBox>("ckDHCP")->setChecked(false);
  edit("edGateway")->setText("10.0.0.1");
  edit("edDNS")->setText("10.0.0.53");
  click("btnNetzwerkAktivieren");
  EXPECT_EQ(root_.read(paths::kWiredNetwork),
            "[Match]\nName=en*\n\n[Network]\nDHCP=no\nAddress=10.0.0.2/24\nGateway=10.0.0.1\nDNS=10.0.0.53\n");
  EXPECT_EQ(journal_.take(),
            (Lines{"run systemctl restart systemd-networkd", "run systemctl restart systemd-networkd"}));
}

TEST_F(WindowTest, RebootAndShutdownRunAtOnce) {
  click("btnReboot");
  click("btnShutDown");
  EXPECT_EQ(journal_.take(), (Lines{"run reboot", "run shutdown -h 0"}));
}

TEST_F(WindowTest, StateTickProbesInOrderAndSetsTheCaptions) {
  window().FormCreate();
  journal_.clear();
  runner_.setDefault(1);
  runner_.answer("/Quayhand/container_status.sh Varnok", 0);
  runner_.answer("systemctl is-active ssh >/dev/null", 0);
  window().tmUpdateTimer();
  EXPECT_EQ(journal_.take(), (Lines{
                                 "run systemctl is-active ssh >/dev/null",
                                 "run systemctl is-active meshagent.service >/dev/null",
                                 "run /Quayhand/container_status.sh HTTPApplikation",
                                 "run /Quayhand/container_status.sh Filora",
                                 "run /Quayhand/container_status.sh Varnok",
                                 "run /Quayhand/container_status.sh VarnokWeb",
                                 "run /Quayhand/container_status.sh TLSProxy",
                                 "run /Quayhand/container_status.sh Firebird",
                             }));
  EXPECT_EQ(captions(),
            (QStringList{"FirebirdSQL-Datenbank (inaktiv)", "TLS-Proxy (inaktiv)", "Varnok-Serverkomponente (aktiv)",
                         "VarnokWEB (inaktiv)", "Filora-Dokumentenmanagement (inaktiv)", "HTTP-Applikation (inaktiv)",
                         "Novalift-Verzeichnisse (inaktiv)", "Service-Zugang (inaktiv)", "SSH-Zugang (aktiv)"}));
}

TEST_F(WindowTest, TimersRunFromCreationAndTickOnlyAfterTheirInterval) {
  root_.write(paths::kProcStat, readFixture("proc_stat_1"));
  TServerSteuerung w(session(), resolver_, disk_, kTestStamp);  // default options: timers on
  auto* status = w.findChild<QTimer*>("tmStatus");
  auto* update = w.findChild<QTimer*>("tmUpdate");
  ASSERT_TRUE(status && update);
  EXPECT_TRUE(status->isActive());
  EXPECT_TRUE(update->isActive());
  EXPECT_FALSE(status->isSingleShot());
  QApplication::processEvents();
  EXPECT_EQ(w.statusText(), "") << "no tick at once";
  EXPECT_EQ(w.LastTotal, 0);
}

TEST_F(WindowTest, StatusTickShowsTheFiguresOfTheRootsProcFiles) {
  root_.write(paths::kProcStat, readFixture("proc_stat_1"));
  root_.write(paths::kProcMeminfo, readFixture("meminfo_noswap"));
  TServerSteuerung& w = window();
  w.tmStatusTimer();
  EXPECT_EQ(w.statusText(),
            "CPU: 15.0%, IO: 5.0%, Disk: 75.0%, 1,234.50GB frei, Mem: 75.0%, 1.91GB frei, "
            "Version: 2025/06/24 11:42:27");
  EXPECT_EQ(w.LastTotal, 10000);
  root_.write(paths::kProcStat, readFixture("proc_stat_2"));
  root_.write(paths::kProcMeminfo, readFixture("meminfo_swap"));
  disk_.info = DiskInfo{};
  w.tmStatusTimer();
  EXPECT_EQ(w.statusText(),
            "CPU: 40.0%, IO: 10.0%, Disk: 0.0%, 0.00GB frei, Mem: 75.0%, 1.91GB frei, "
            "Swap: 50.0%, 1.00GB frei, Version: 2025/06/24 11:42:27");
  EXPECT_EQ((std::tuple{w.LastIdle, w.LastIO, w.LastTotal}), (std::tuple{8500LL, 600LL, 11000LL}));
}

// Answers the next modal box by clicking the button with the given text.
void answerNextBox(const QString& buttonText, QString* caption, QStringList* buttons,
                   QMessageBox::Icon* icon = nullptr) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    *caption = box->windowTitle();
    if (icon) *icon = box->icon();
    for (auto* b : box->buttons()) {
      *buttons << b->text();
      if (b->text() == buttonText) b->click();
    }
  });
}

TEST(QtDialogsTest, GermanYesNoWithCaptionQuayhand) {
  ensureQApp();
  QtDialogs d;
  QString caption;
  QStringList buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  answerNextBox("Nein", &caption, &buttons, &icon);
  EXPECT_FALSE(d.confirm("Container (neu) erstellen?"));
  EXPECT_EQ(caption, "Quayhand");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(buttons, (QStringList{"Ja", "Nein"}));
  buttons.clear();
  answerNextBox("Ja", &caption, &buttons);
  EXPECT_TRUE(d.confirm("Container (neu) erstellen?"));
  buttons.clear();
  answerNextBox("OK", &caption, &buttons);
  d.message("Sicherung abgeschlossen");
  EXPECT_EQ(buttons, QStringList{"OK"});
}

}  // namespace
