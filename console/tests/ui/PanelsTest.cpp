// The service panels on real widgets (offscreen): every handler against a fixture
// root, with the shell lines as the runner renders them and scripted answers.
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "console/core/ContainerInfo.hpp"
#include "console/core/IniFile.hpp"
#include "console/tests/ui/PanelTest.hpp"
#include "console/ui/f_filora.hpp"
#include "console/ui/f_firebird.hpp"
#include "console/ui/f_httpapp.hpp"
#include "console/ui/f_meshagent.hpp"
#include "console/ui/f_shell.hpp"
#include "console/ui/f_tlsproxy.hpp"
#include "console/ui/f_varnok.hpp"
#include "console/ui/f_varnokweb.hpp"

using namespace qh;

namespace {

using qh::ContainerKind;
using qh::test::PanelTest;
using Lines = std::vector<std::string>;

const char* const kProxyConfig = "[Proxy]\nHost=proxy.lan\nPort=3128\nLogin=u\nPassword=p w\n";
const char* const kShareProxy = "[Proxy]\nHost=proxy.lan\nPort=3128\nLogin=u\nPassword=p w\n";
const char* const kDeadProxy = "[Proxy]\nHost=localhost\nPort=8080\nLogin=\nPassword=\n";
const char* const kUpdaterFile = "[Prg]\nX=1\n";

std::unique_ptr<TContainerPanel> makePanel(ContainerKind kind, qh::Session& s, FrameHost& h) {
  switch (kind) {
    case ContainerKind::Firebird:
      return std::make_unique<TFirebird>(s, h);
    case ContainerKind::TLSProxy:
      return std::make_unique<TTLSProxy>(s, h);
    case ContainerKind::Varnok:
      return std::make_unique<TVarnok>(s, h);
    case ContainerKind::VarnokWeb:
      return std::make_unique<TVarnokWEB>(s, h);
    case ContainerKind::Filora:
      return std::make_unique<TFilora>(s, h);
    case ContainerKind::HttpApp:
      return std::make_unique<THttpApp>(s, h);
  }
  return nullptr;
}

template <class W>
W* child(QObject* parent, const char* name) {
  W* w = parent->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

std::string u8(const QString& s) {
  return s.toStdString();
}

std::string iniValue(const std::string& text, const char* section, const char* key) {
  return qh::IniFile::fromText(text).readString(section, key, "<none>");
}

// ---------------------------------------------------------------------------
// The pattern of all six container panels

class ContainerPanelTest : public PanelTest, public ::testing::WithParamInterface<ContainerKind> {
 protected:
  const qh::ContainerInfo& table() const { return qh::containerInfo(GetParam()); }
  std::string probeLine() const { return std::string("run /Quayhand/container_status.sh ") + table().container; }
  std::string startLine() const {
    return std::string("run /usr/bin/lxterminal -e /Quayhand/") + table().stem + "_start.sh";
  }
};

TEST_P(ContainerPanelTest, StartAnsweredYes) {
  connectShare(kProxyConfig);
  const std::string updater = table().updaterFile ? table().updaterFile : "";
  if (!updater.empty()) root_.write(updater, kUpdaterFile);
  std::string updaterAtStart, configAtStart;
  runner_.onRun("/usr/bin/lxterminal", [&](const qh::Command&) {
    configAtStart = configIni();
    if (updater.empty()) return;
    updaterAtStart = root_.read(updater);
    root_.write(updater, kUpdaterFile);  // the script's container resets it
  });
  auto panel = makePanel(GetParam(), session_, host_);
  dialogs_.expectConfirm("Container (neu) erstellen?", true);
  child<QPushButton>(panel.get(), "bStarten")->click();

  EXPECT_EQ(journal_.take(), (Lines{"confirm Container (neu) erstellen? -> yes", startLine(), probeLine(),
                                    std::string("state ") + table().title + " (aktiv)"}));
  EXPECT_EQ(iniValue(configAtStart, table().container, "Aktiv"), "<none>") << "recorded after the script";
  EXPECT_EQ(iniValue(configIni(), table().container, "Aktiv"), "1");
  if (!updater.empty()) {
    EXPECT_EQ(updaterAtStart, std::string(kUpdaterFile) + "\n" + kShareProxy) << "proxy written before the script";
    EXPECT_EQ(root_.read(updater), table().proxyAgainAfterStart ? std::string(kUpdaterFile) + "\n" + kShareProxy
                                                                : std::string(kUpdaterFile));
  }
}

TEST_P(ContainerPanelTest, StartAnsweredNoRunsAndWritesNothing) {
  connectShare(kProxyConfig);
  if (table().updaterFile) root_.write(table().updaterFile, kUpdaterFile);
  auto panel = makePanel(GetParam(), session_, host_);
  dialogs_.expectConfirm("Container (neu) erstellen?", false);
  child<QPushButton>(panel.get(), "bStarten")->click();
  EXPECT_EQ(journal_.take(), (Lines{"confirm Container (neu) erstellen? -> no"}));
  EXPECT_EQ(configIni(), kProxyConfig);
  if (table().updaterFile) {
    EXPECT_EQ(root_.read(table().updaterFile), kUpdaterFile);
  }
}

TEST_P(ContainerPanelTest, StopRecordsAktivAndRefreshesTheState) {
  connectShare(kProxyConfig);
  runner_.answerPrefix("/Quayhand/container_status.sh", 1);
  auto panel = makePanel(GetParam(), session_, host_);
  dialogs_.expectConfirm("Laufenden Container beenden?", false);
  child<QPushButton>(panel.get(), "bBeenden")->click();
  dialogs_.expectConfirm("Laufenden Container beenden?", true);
  child<QPushButton>(panel.get(), "bBeenden")->click();
  EXPECT_EQ(journal_.take(),
            (Lines{"confirm Laufenden Container beenden? -> no", "confirm Laufenden Container beenden? -> yes",
                   std::string("run /Quayhand/") + table().stem + "_stop.sh", probeLine(),
                   std::string("state ") + table().title + " (inaktiv)"}));
  EXPECT_EQ(iniValue(configIni(), table().container, "Aktiv"), "0");
}

TEST_P(ContainerPanelTest, MenusButtonsAndHeight) {
  auto panel = makePanel(GetParam(), session_, host_);
  EXPECT_EQ(panel->designHeight(), table().height);
  EXPECT_EQ(u8(child<QPushButton>(panel.get(), "bStarten")->toolTip()), "Dienst Einrichten / Starten");
  EXPECT_EQ(u8(child<QPushButton>(panel.get(), "bBeenden")->toolTip()), "Dienst beenden\nDaten bleiben erhalten");

  // every item runs its command once, asks nothing and shows its message
  Lines expectedJournal;
  if (table().functions.empty()) {
    EXPECT_EQ(panel->findChild<QMenu*>("fktMenu"), nullptr);
    auto* log = child<QPushButton>(panel.get(), "bBeenden1");
    EXPECT_EQ(u8(log->text()), "Protokoll");
    EXPECT_EQ(u8(log->toolTip()), "Protokolldaten speichern");
    dialogs_.expectMessage("Containerprotokoll exportiert (Datei Docker.log)");
    log->click();
    expectedJournal = {std::string("run /Quayhand/container_log.sh ") + table().container,
                       "message Containerprotokoll exportiert (Datei Docker.log)"};
  } else {
    EXPECT_EQ(panel->findChild<QPushButton*>("bBeenden1"), nullptr);
    auto* menu = child<QMenu>(panel.get(), "fktMenu");
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(static_cast<std::size_t>(actions.size()), table().functions.size());
    for (std::size_t i = 0; i < table().functions.size(); ++i) {
      const qh::MenuItemInfo& m = qh::menuItemInfo(table().functions[i]);
      EXPECT_EQ(u8(actions[int(i)]->objectName()), m.objectName);
      EXPECT_EQ(u8(actions[int(i)]->text()), m.caption);
      dialogs_.expectMessage(m.message);
      actions[int(i)]->trigger();
      expectedJournal.push_back("run " + qh::render(qh::menuCommand(table(), table().functions[i])));
      expectedJournal.push_back(std::string("message ") + m.message);
    }
  }
  EXPECT_EQ(journal_.take(), expectedJournal);

  auto* data = panel->findChild<QMenu*>("dtMenu");
  EXPECT_EQ(data != nullptr, table().dataMenu);
  EXPECT_EQ(panel->findChild<QPushButton*>("bDaten") != nullptr, table().dataMenu);
  if (data) {
    Lines captions;
    for (QAction* a : data->actions()) captions.push_back(u8(a->objectName()) + " " + u8(a->text()));
    EXPECT_EQ(captions, (Lines{"mDataSichern Sichern", "mDataRestore Rücksicherung", "mDataRemove Löschen"}));
  }
}

INSTANTIATE_TEST_SUITE_P(AllSix, ContainerPanelTest, ::testing::ValuesIn(qh::allContainers()),
                         [](const auto& info) { return std::string(qh::containerInfo(info.param).container); });

// ---------------------------------------------------------------------------
// Pattern details shown on one panel

TEST_F(PanelTest, StartWithoutShareRunsButRecordsNothing) {
  root_.write("/Quayhand/config/Varnok/conf/Novalift.ini", kUpdaterFile);
  TVarnok panel(session_, host_);
  dialogs_.expectConfirm("Container (neu) erstellen?", true);
  panel.bStartenClick();
  EXPECT_EQ(journal_.take(),
            (Lines{"confirm Container (neu) erstellen? -> yes", "run /usr/bin/lxterminal -e /Quayhand/varnok_start.sh",
                   "run /Quayhand/container_status.sh Varnok", "state Varnok-Serverkomponente (aktiv)"}));
  EXPECT_FALSE(root_.exists("/Quayhand/config/Config.ini"));
  EXPECT_EQ(root_.read("/Quayhand/config/Varnok/conf/Novalift.ini"), kUpdaterFile);
}

TEST_F(PanelTest, StoppingTheHttpApplicationLeavesOtherSectionsAlone) {
  connectShare("[TLSProxy]\nAktiv=1\n\n[HTTPApplikation]\nAktiv=1\nAnwendung=1\n");
  THttpApp panel(session_, host_);
  dialogs_.expectConfirm("Laufenden Container beenden?", true);
  panel.bBeendenClick();
  EXPECT_EQ(configIni(), "[TLSProxy]\nAktiv=1\n\n[HTTPApplikation]\nAktiv=0\nAnwendung=1\n");
}

TEST_F(PanelTest, FunctionsButtonOpensItsMenu) {
  TVarnok panel(session_, host_);
  panel.show();
  child<QPushButton>(&panel, "bFunktionen")->click();
  auto* menu = child<QMenu>(&panel, "fktMenu");
  EXPECT_TRUE(menu->isVisible());
  menu->close();
  child<QPushButton>(&panel, "bDaten")->click();
  auto* data = child<QMenu>(&panel, "dtMenu");
  EXPECT_TRUE(data->isVisible());
  data->close();
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(PanelTest, DataMenu) {
  TFirebird panel(session_, host_);
  dialogs_.expectConfirm("Container anhalten und Datenbereich sichern?", false)
      .expectConfirm("Container anhalten und Datenbereich sichern?", true)
      .expectMessage("Sicherung abgeschlossen")
      .expectMessage("Keine Sicherungsdatei vorhanden");
  runner_.answerPrefix("/Quayhand/volume_backup.sh", 1);  // the message follows anyway
  panel.mDataSichernClick();
  panel.mDataSichernClick();
  panel.mDataRestoreClick();  // no Daten.tar.gz: no question, no script
  EXPECT_EQ(journal_.take(), (Lines{"confirm Container anhalten und Datenbereich sichern? -> no",
                                    "confirm Container anhalten und Datenbereich sichern? -> yes",
                                    "run /Quayhand/volume_backup.sh Firebird", "message Sicherung abgeschlossen",
                                    "message Keine Sicherungsdatei vorhanden"}));

  root_.write("/Quayhand/config/Firebird/Daten.tar.gz", "x");
  dialogs_.expectConfirm("Container anhalten und Datenbereich wiederherstellen?", true)
      .expectMessage("Rücksicherung abgeschlossen")
      .expectConfirm("Container einschließlich Daten löschen?", false)
      .expectConfirm("Container einschließlich Daten löschen?", true)
      .expectMessage("Datenlöschung abgeschlossen");
  panel.mDataRestoreClick();
  panel.mDataRemoveClick();
  panel.mDataRemoveClick();
  EXPECT_EQ(journal_.take(),
            (Lines{"confirm Container anhalten und Datenbereich wiederherstellen? -> yes",
                   "run /Quayhand/volume_restore.sh Firebird", "message Rücksicherung abgeschlossen",
                   "confirm Container einschließlich Daten löschen? -> no",
                   "confirm Container einschließlich Daten löschen? -> yes",
                   "run /Quayhand/container_remove.sh Firebird", "message Datenlöschung abgeschlossen"}));
}

TEST_F(PanelTest, VarnokWebCaptionReplacesTheCreationCaption) {
  runner_.answer("/Quayhand/container_status.sh VarnokWeb", 256);
  TVarnokWEB web(session_, host_);
  TTLSProxy tls(session_, host_);
  web.StatusUpdate();
  tls.StatusUpdate();
  EXPECT_EQ(u8(host_.caption(&web)), "VarnokWEB (inaktiv)");
  EXPECT_EQ(u8(host_.caption(&tls)), "TLS-Proxy (aktiv)");
}

// ---------------------------------------------------------------------------
// TVarnok: mail settings and "Novalift stilllegen"

TEST_F(PanelTest, VarnokSavesMailSettingsIntoConfigAndSmtpIni) {
  connectShare("[SMTP]\nHost=old\nExtra=keep\n");
  TVarnok panel(session_, host_);
  child<QLineEdit>(&panel, "edSMTPHost")->setText("mail.example.org");
  child<QLineEdit>(&panel, "edSMTPPort")->setText("587");
  child<QLineEdit>(&panel, "edSMTPBenutzer")->setText("robot");
  child<QLineEdit>(&panel, "edSMTPPasswort")->setText("geh eim=1");
  child<QLineEdit>(&panel, "edSMTPAbsender")->setText("Schule <robot@example.org>");
  EXPECT_EQ(child<QLineEdit>(&panel, "edSMTPPasswort")->echoMode(), QLineEdit::Password);
  child<QPushButton>(&panel, "bSpeichern")->click();

  const std::string smtp =
      "Host=mail.example.org\nPort=587\nLogin=robot\nPasswort=geh eim=1\nAbsender=Schule <robot@example.org>\n";
  EXPECT_EQ(configIni(),
            "[SMTP]\nHost=mail.example.org\nExtra=keep\nPort=587\nLogin=robot\nPasswort=geh eim=1\n"
            "Absender=Schule <robot@example.org>\n");
  EXPECT_EQ(root_.read("/Quayhand/config/Varnok/conf/smtp.ini"), "[SMTP]\n" + smtp);
  EXPECT_TRUE(journal_.entries().empty());

  // loading shows what was saved
  TVarnok again(session_, host_);
  again.LoadConfig();
  EXPECT_EQ(u8(child<QLineEdit>(&again, "edSMTPAbsender")->text()), "Schule <robot@example.org>");
  EXPECT_EQ(u8(child<QLineEdit>(&again, "edSMTPPort")->text()), "587");
}

TEST_F(PanelTest, LineBreaksAreRefusedBeforeAnythingIsWrittenOrRun) {
  connectShare("[SMTP]\nHost=old\n");
  TVarnok varnok(session_, host_);
  auto* pw = child<QLineEdit>(&varnok, "edSMTPPasswort");
  pw->insert("x\n[Proxy]\nHost=evil");  // pasted
  ASSERT_TRUE(pw->text().contains('\n'));
  dialogs_.expectError("Passwort");
  child<QPushButton>(&varnok, "bSpeichern")->click();
  EXPECT_EQ(configIni(), "[SMTP]\nHost=old\n");
  EXPECT_FALSE(root_.exists("/Quayhand/config/Varnok/conf/smtp.ini"));

  THttpApp app(session_, host_);
  child<QLineEdit>(&app, "edMandant")->insert("M\nAktiv=0");
  dialogs_.expectConfirm("Container (neu) erstellen?", true).expectError("Mandant");
  app.bStartenClick();
  EXPECT_EQ(journal_.starting("run").size(), 0u) << "the start script does not run";
  EXPECT_EQ(configIni(), "[SMTP]\nHost=old\n");
}

TEST_F(PanelTest, SettingsHandlersDoNothingWithoutShare) {
  // connected once, then the share is gone: the handlers' own mount test fails
  connectShare("[Varnok]\nNoNovalift=0\n");
  root_.write("/proc/mounts", "proc /proc proc rw 0 0\n");
  TVarnok varnok(session_, host_);
  TVarnokWEB web(session_, host_);
  THttpApp app(session_, host_);
  TTLSProxy tls(session_, host_);
  host_.setTlsProxy(&tls);
  child<QLineEdit>(&varnok, "edSMTPHost")->setText("mail");
  child<QPushButton>(&varnok, "bSpeichern")->click();
  child<QCheckBox>(&varnok, "chkNovalift")->click();
  child<QLineEdit>(&web, "edTLSDomain")->setText("web.example.org");
  child<QPushButton>(&web, "bProxy")->click();
  child<QCheckBox>(&web, "chkHTTPExtern")->click();
  child<QPushButton>(&app, "bSpeichern")->click();
  child<QCheckBox>(&app, "chkHTTPExtern")->click();
  EXPECT_EQ(configIni(), "[Varnok]\nNoNovalift=0\n");
  EXPECT_FALSE(root_.exists("/Quayhand/config/Varnok/conf/smtp.ini"));
  EXPECT_FALSE(root_.exists("/Quayhand/config/TLSProxy"));
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(PanelTest, NovaliftSwitchWritesTheSettingThenTheContainersProxy) {
  const std::string updater = "/Quayhand/config/Varnok/conf/Novalift.ini";
  connectShare(kProxyConfig);
  TVarnok panel(session_, host_);
  auto* box = child<QCheckBox>(&panel, "chkNovalift");
  EXPECT_EQ(u8(box->text()), "Novalift stilllegen");

  box->click();  // ticked while the container has no updater settings yet
  EXPECT_EQ(iniValue(configIni(), "Varnok", "NoNovalift"), "1");
  EXPECT_FALSE(root_.exists(updater)) << "UpdateProxy creates no updater file";

  root_.write(updater, kUpdaterFile);
  box->click();  // cleared: the share's proxy
  EXPECT_EQ(iniValue(configIni(), "Varnok", "NoNovalift"), "0");
  EXPECT_EQ(root_.read(updater), std::string(kUpdaterFile) + "\n" + kShareProxy);
  box->click();  // ticked: a proxy that leads nowhere
  EXPECT_EQ(root_.read(updater), std::string(kUpdaterFile) + "\n" + kDeadProxy);
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(PanelTest, LoadingTheSwitchWritesNothingAndUpdateProxyFollowsTheSavedSetting) {
  const std::string updater = "/Quayhand/config/VarnokWeb/conf/Novalift.ini";
  const std::string config = std::string(kProxyConfig) +
                             "\n[VarnokWeb]\nNoNovalift=1\nHTTPExtern=1\nTLSDomain=Web.Example\nVarnokServer=srv\n";
  connectShare(config);
  root_.write(updater, kUpdaterFile);
  TVarnokWEB panel(session_, host_);
  panel.UpdateProxy();  // box still clear: the saved setting counts
  EXPECT_EQ(root_.read(updater), std::string(kUpdaterFile) + "\n" + kDeadProxy);

  root_.write(updater, kUpdaterFile);
  panel.LoadConfig();
  EXPECT_TRUE(child<QCheckBox>(&panel, "chkNovalift")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(&panel, "chkHTTPExtern")->isChecked());
  EXPECT_EQ(u8(child<QLineEdit>(&panel, "edTLSDomain")->text()), "Web.Example");
  EXPECT_EQ(u8(child<QLineEdit>(&panel, "edVarnokServer")->text()), "srv");
  EXPECT_EQ(configIni(), config);
  EXPECT_EQ(root_.read(updater), kUpdaterFile);
  EXPECT_EQ(journal_.take(), (Lines{"run /Quayhand/container_status.sh VarnokWeb", "state VarnokWEB (aktiv)"}));

  child<QCheckBox>(&panel, "chkHTTPExtern")->click();
  EXPECT_EQ(iniValue(configIni(), "VarnokWeb", "HTTPExtern"), "0");
}

// ---------------------------------------------------------------------------
// Domains for the TLS proxy

class DomainTest : public PanelTest {
 protected:
  DomainTest() {
    connectShare();
    host_.setTlsProxy(&tls_);
  }
  std::string rule(const char* name, const char* ext) const {
    return root_.read(std::string("/Quayhand/config/TLSProxy/conf/Dom_") + name + ext);
  }
  bool ruleExists(const char* name, const char* ext) const {
    return root_.exists(std::string("/Quayhand/config/TLSProxy/conf/Dom_") + name + ext);
  }
  TTLSProxy tls_{session_, host_};
};

TEST_F(DomainTest, VarnokWebWritesTheRuleFilesAndBlankDeletesThem) {
  TVarnokWEB web(session_, host_);
  // The rule files get the text as typed (a trailing blank too), the .conf in lower case.
  child<QLineEdit>(&web, "edTLSDomain")->setText("Web.Example.COM ");
  child<QLineEdit>(&web, "edVarnokServer")->setText("srv1");
  child<QPushButton>(&web, "bProxy")->click();
  EXPECT_EQ(configIni(), "[VarnokWeb]\nTLSDomain=Web.Example.COM \nVarnokServer=srv1\n");
  EXPECT_EQ(rule("VarnokWeb", ".txt"), "Web.Example.COM \n");
  EXPECT_EQ(rule("VarnokWeb", ".conf"),
            "$HTTP[\"host\"] =~ \"web.example.com \" {\n"
            "proxy.server += ( \"\" => (( \"host\" => \"VarnokWeb\", \"port\" => \"80\" )) )\n"
            "}\n");

  child<QLineEdit>(&web, "edTLSDomain")->setText("   ");
  child<QPushButton>(&web, "bProxy")->click();
  EXPECT_FALSE(ruleExists("VarnokWeb", ".txt"));
  EXPECT_FALSE(ruleExists("VarnokWeb", ".conf"));
  EXPECT_EQ(iniValue(configIni(), "VarnokWeb", "TLSDomain"), "   ");
  child<QPushButton>(&web, "bProxy")->click();  // nothing left to delete is no error
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(DomainTest, HostileDomainIsRefusedAndWritesNoRule) {
  THttpApp app(session_, host_);
  child<QLineEdit>(&app, "edTLSDomain")->setText("ok.example.org");
  child<QPushButton>(&app, "bSpeichern")->click();
  ASSERT_EQ(rule("HTTPApplikation", ".txt"), "ok.example.org\n");

  const std::string hostile = "x.org\" { } proxy.server += ( \"\" => ((\"host\" => \"evil\"";
  dialogs_.expectMessage("Ungültiger Domainname: " + hostile);
  child<QLineEdit>(&app, "edTLSDomain")->setText(QString::fromStdString(hostile));
  child<QPushButton>(&app, "bSpeichern")->click();
  EXPECT_EQ(iniValue(configIni(), "HTTPApplikation", "TLSDomain"), hostile) << "the setting keeps the text";
  EXPECT_EQ(rule("HTTPApplikation", ".txt"), "ok.example.org\n") << "the rules stay as they were";
  EXPECT_FALSE(ruleExists("VarnokWeb", ".txt"));
}

TEST_F(DomainTest, WriteFailureReachesTheErrorBoxAndThePanelStaysUsable) {
  root_.write("/Quayhand/config/TLSProxy/conf", "not a folder");
  THttpApp app(session_, host_);
  child<QLineEdit>(&app, "edTLSDomain")->setText("a.org");
  dialogs_.expectError("");
  child<QPushButton>(&app, "bSpeichern")->click();
  EXPECT_EQ(iniValue(configIni(), "HTTPApplikation", "TLSDomain"), "a.org");
  dialogs_.expectMessage("Containerprotokoll exportiert (Datei Docker.log)");
  child<QPushButton>(&app, "bBeenden1")->click();
}

// ---------------------------------------------------------------------------
// THttpApp: the application list and what the start records

TEST_F(PanelTest, HttpAppLoadsTheApplicationIndex) {
  THttpApp empty(session_, host_);
  empty.LoadConfig();  // without share: defaults, no failure
  EXPECT_EQ(journal_.take(),
            (Lines{"run /Quayhand/container_status.sh HTTPApplikation", "state HTTP-Applikation (aktiv)"}));

  struct Case {
    const char* stored;
    int index;
    const char* shown;
  };
  const Case cases[] = {{"", 0, "Varnok-Flüchtlinge"},
                        {"Anwendung=2\n", 2, "Brisel-Evolution"},
                        {"Anwendung=3\n", 3, "Brisel-OGS"},
                        {"Anwendung=9\n", -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    connectShare(std::string("[HTTPApplikation]\nHTTPExtern=1\nServer=db\nMandant=M\n") + c.stored);
    THttpApp panel(session_, host_);
    panel.LoadConfig();
    auto* combo = child<QComboBox>(&panel, "cmbApplikation");
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), c.index);
    EXPECT_EQ(u8(combo->currentText()), c.shown);
    EXPECT_EQ(u8(child<QLineEdit>(&panel, "edServer")->text()), "db");
    EXPECT_TRUE(child<QCheckBox>(&panel, "chkHTTPExtern")->isChecked());
  }
}

TEST_F(PanelTest, HttpAppRecordsItsSettingsAfterTheStartScript) {
  connectShare(kProxyConfig);
  root_.write("/Quayhand/config/HTTPApplikation/prg/Novalift.ini", kUpdaterFile);
  std::string atScript;
  runner_.onRun("/usr/bin/lxterminal", [&](const qh::Command&) { atScript = configIni(); });
  THttpApp panel(session_, host_);
  child<QComboBox>(&panel, "cmbApplikation")->setCurrentIndex(2);
  child<QLineEdit>(&panel, "edServer")->setText("db1");
  child<QLineEdit>(&panel, "edMandant")->setText(" Schule A");
  dialogs_.expectConfirm("Container (neu) erstellen?", true);
  panel.bStartenClick();
  EXPECT_EQ(atScript, kProxyConfig);
  EXPECT_EQ(configIni(),
            std::string(kProxyConfig) + "\n[HTTPApplikation]\nAktiv=1\nAnwendung=2\nServer=db1\nMandant= Schule A\n");
}

// ---------------------------------------------------------------------------
// Access panels

TEST_F(PanelTest, AgentKeepsTheNameAsTypedAndInstallsWithTheTrimmedName) {
  connectShare();
  runner_.answer("systemctl is-active meshagent.service >/dev/null", 768);
  TAgentConfig panel(session_, host_);
  EXPECT_EQ(panel.designHeight(), 79);
  child<QLineEdit>(&panel, "edName")->setText("  Acme GmbH  ");
  child<QPushButton>(&panel, "btnEinrichten")->click();
  EXPECT_EQ(configIni(), "[Agent]\nName=  Acme GmbH  \n");
  child<QPushButton>(&panel, "btnEntfernen")->click();
  EXPECT_EQ(journal_.take(),
            (Lines{"run /Quayhand/agent_install.sh 'Acme GmbH'", "run systemctl is-active meshagent.service >/dev/null",
                   "state Service-Zugang (inaktiv)", "run /Quayhand/agent_remove.sh",
                   "run systemctl is-active meshagent.service >/dev/null", "state Service-Zugang (inaktiv)"}));
  TAgentConfig again(session_, host_);
  again.LoadConfig();
  EXPECT_EQ(u8(child<QLineEdit>(&again, "edName")->text()), "  Acme GmbH  ");
}

TEST_F(PanelTest, ShellInstallsAndRemoves) {
  connectShare();
  TShellConfig panel(session_, host_);
  EXPECT_EQ(panel.designHeight(), 40);
  child<QPushButton>(&panel, "btnEinrichten")->click();
  child<QPushButton>(&panel, "btnEntfernen")->click();
  EXPECT_EQ(journal_.take(), (Lines{"run /Quayhand/shell_install.sh", "run systemctl is-active ssh >/dev/null",
                                    "state SSH-Zugang (aktiv)", "run /Quayhand/shell_remove.sh",
                                    "run systemctl is-active ssh >/dev/null", "state SSH-Zugang (aktiv)"}));
}

TEST_F(PanelTest, AccessButtonsWithoutShareOnlyShowTheMessage) {
  const std::string msg = "Bitte zuerst das Konfigurationsverzteichnis verbinden";
  TAgentConfig agent(session_, host_);
  TShellConfig shell(session_, host_);
  child<QLineEdit>(&agent, "edName")->setText("Acme");
  for (QWidget* panel : std::initializer_list<QWidget*>{&agent, &shell})
    for (const char* button : {"btnEinrichten", "btnEntfernen"}) {
      dialogs_.expectMessage(msg);
      child<QPushButton>(panel, button)->click();
    }
  EXPECT_EQ(journal_.take(), (Lines(4, "message " + msg)));
  EXPECT_FALSE(root_.exists("/Quayhand/config/Config.ini"));
}

}  // namespace
