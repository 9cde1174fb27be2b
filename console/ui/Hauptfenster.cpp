#include "console/ui/Hauptfenster.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "console/core/IniFile.hpp"
#include "console/core/Paths.hpp"
#include "console/core/SafeFile.hpp"
#include "console/core/Share.hpp"
#include "console/core/Texts.hpp"
#include "console/ui/PanelWidgets.hpp"
#include "console/ui/f_filora.hpp"
#include "console/ui/f_firebird.hpp"
#include "console/ui/f_httpapp.hpp"
#include "console/ui/f_meshagent.hpp"
#include "console/ui/f_shell.hpp"
#include "console/ui/f_tlsproxy.hpp"
#include "console/ui/f_update.hpp"
#include "console/ui/f_varnok.hpp"
#include "console/ui/f_varnokweb.hpp"

namespace qh {

namespace {

using panelui::u8;

std::string s(const QString& q) {
  return q.toStdString();
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setFixedWidth(panelui::kEditWidth);
  if (hint) e->setToolTip(u8(hint));
  return e;
}

QLabel* makeLabel(QWidget* parent, const char* text, QWidget* buddy) {
  auto* l = new QLabel(u8(text), parent);
  l->setBuddy(buddy);
  return l;
}

// The label columns of several forms get one width, so that fields start at the same place
// on every page.
void alignLabelColumns(const std::vector<QGridLayout*>& forms, std::initializer_list<int> columns) {
  for (int col : columns) {
    int width = 0;
    for (QGridLayout* g : forms)
      for (int row = 0; row < g->rowCount(); ++row)
        if (QLayoutItem* item = g->itemAtPosition(row, col))
          if (auto* label = qobject_cast<QLabel*>(item->widget())) width = std::max(width, label->sizeHint().width());
    for (QGridLayout* g : forms) g->setColumnMinimumWidth(col, width);
  }
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = panelui::button(parent, name, caption, hint);
  b->setMinimumWidth(100);
  return b;
}

}  // namespace

TServerSteuerung::TServerSteuerung(Session& session, HostResolver& resolver, DiskStats& disk, std::string buildStamp,
                                   Options options, QWidget* parent)
    : QMainWindow(parent, Qt::FramelessWindowHint),
      session_(session),
      resolver_(resolver),
      disk_(disk),
      buildStamp_(std::move(buildStamp)) {
  setObjectName("ServerSteuerung");
  setWindowTitle(u8(texts::kWindowCaption));
  resize(1025, 662);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(3, 3, 3, 3);
  column->setSpacing(3);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setFixedHeight(128);
  column->addWidget(PageControl1);
  buildPages();

  module_ = new Accordion(central);
  module_->setObjectName("module");
  column->addWidget(module_, 1);
  setCentralWidget(central);

  stBar = new QStatusBar(this);
  stBar->setObjectName("stBar");
  stBar->setFixedHeight(22);
  stBar->setSizeGripEnabled(false);
  stPanel_ = new QLabel(stBar);
  stPanel_->setObjectName("stBarPanel0");
  stBar->addWidget(stPanel_, 1);
  setStatusBar(stBar);

  tmStatus = new QTimer(this);
  tmStatus->setObjectName("tmStatus");
  tmStatus->setInterval(1000);
  connect(tmStatus, &QTimer::timeout, this, &TServerSteuerung::tmStatusTimer);
  tmUpdate = new QTimer(this);
  tmUpdate->setObjectName("tmUpdate");
  tmUpdate->setInterval(10000);
  connect(tmUpdate, &QTimer::timeout, this, &TServerSteuerung::tmUpdateTimer);
  if (options.startTimers) {
    tmStatus->start();
    tmUpdate->start();
  }
}

void TServerSteuerung::buildPages() {
  std::vector<QGridLayout*> forms;  // the three pages with fields
  // Konfiguration
  auto* ts = new QWidget(PageControl1);
  ts->setObjectName("tsKonfiguration");
  {
    auto* g = new QGridLayout(ts);
    forms.push_back(g);
    edServer = makeEdit(ts, "edServer", texts::kHintServer);
    edFreigabe = makeEdit(ts, "edFreigabe", texts::kHintFreigabe);
    edPfad = makeEdit(ts, "edPfad", nullptr);
    edBenutzer = makeEdit(ts, "edBenutzer", texts::kHintBenutzer);
    edPasswort = makeEdit(ts, "edPasswort", texts::kHintPasswort);
    panelui::makePassword(edPasswort);
    edDomain = makeEdit(ts, "edDomain", texts::kHintDomain);
    chkV1 = new QCheckBox(u8(texts::kChkV1), ts);
    chkV1->setObjectName("chkV1");
    chkV1->setToolTip(u8(texts::kHintV1));
    btVerbinden = makeButton(ts, "btVerbinden", texts::kBtVerbinden, texts::kHintVerbinden);
    g->addWidget(makeLabel(ts, texts::kLblServer, edServer), 0, 0);
    g->addWidget(edServer, 0, 1);
    g->addWidget(makeLabel(ts, texts::kLblFreigabe, edFreigabe), 1, 0);
    g->addWidget(edFreigabe, 1, 1);
    g->addWidget(makeLabel(ts, texts::kLblPfad, edPfad), 2, 0);
    g->addWidget(edPfad, 2, 1);
    g->addWidget(makeLabel(ts, texts::kLblBenutzer, edBenutzer), 0, 2);
    g->addWidget(edBenutzer, 0, 3);
    g->addWidget(makeLabel(ts, texts::kLblPasswort, edPasswort), 1, 2);
    g->addWidget(edPasswort, 1, 3);
    g->addWidget(makeLabel(ts, texts::kLblDomain, edDomain), 2, 2);
    g->addWidget(edDomain, 2, 3);
    g->addWidget(chkV1, 0, 4);
    g->addWidget(btVerbinden, 2, 4);
    g->setColumnStretch(5, 1);
    connect(btVerbinden, &QPushButton::clicked, this, &TServerSteuerung::btVerbindenClick);
  }
  PageControl1->addTab(ts, u8(texts::kPageKonfiguration));

  // Proxy
  ts = new QWidget(PageControl1);
  ts->setObjectName("tsProxy");
  {
    auto* g = new QGridLayout(ts);
    forms.push_back(g);
    edProxyHost = makeEdit(ts, "edProxyHost", texts::kHintProxyHost);
    edProxyPort = makeEdit(ts, "edProxyPort", texts::kHintProxyPort);
    edProxyPort->setInputMask("99999;_");
    edProxyPort->setFixedWidth(panelui::kPortWidth);
    edProxyBenutzer = makeEdit(ts, "edProxyBenutzer", texts::kHintProxyBenutzer);
    edProxyPasswort = makeEdit(ts, "edProxyPasswort", texts::kHintProxyPasswort);
    panelui::makePassword(edProxyPasswort);
    btnProxyAktivieren = makeButton(ts, "btnProxyAktivieren", texts::kBtAktivieren, texts::kHintProxyAktivieren);
    g->addWidget(makeLabel(ts, texts::kLblHost, edProxyHost), 0, 0);
    g->addWidget(edProxyHost, 0, 1);
    g->addWidget(makeLabel(ts, texts::kLblPort, edProxyPort), 1, 0);
    g->addWidget(edProxyPort, 1, 1, Qt::AlignLeft);
    g->addWidget(makeLabel(ts, texts::kLblBenutzer, edProxyBenutzer), 0, 2);
    g->addWidget(edProxyBenutzer, 0, 3);
    g->addWidget(makeLabel(ts, texts::kLblPasswort, edProxyPasswort), 1, 2);
    g->addWidget(edProxyPasswort, 1, 3);
    g->addWidget(btnProxyAktivieren, 1, 4);
    g->setColumnStretch(5, 1);
    g->setRowStretch(2, 1);
    connect(btnProxyAktivieren, &QPushButton::clicked, this, &TServerSteuerung::btnProxyAktivierenClick);
  }
  PageControl1->addTab(ts, u8(texts::kPageProxy));

  // Netzwerk
  ts = new QWidget(PageControl1);
  ts->setObjectName("tsNetzwerk");
  {
    auto* g = new QGridLayout(ts);
    forms.push_back(g);
    ckDHCP = new QCheckBox(u8(texts::kChkDHCP), ts);
    ckDHCP->setObjectName("ckDHCP");
    ckDHCP->setToolTip(u8(texts::kHintDHCP));
    ckDHCP->setChecked(true);
    edAdresse = makeEdit(ts, "edAdresse", texts::kHintAdresse);
    edGateway = makeEdit(ts, "edGateway", texts::kHintGateway);
    edDNS = makeEdit(ts, "edDNS", texts::kHintDNS);
    btnNetzwerkAktivieren =
        makeButton(ts, "btnNetzwerkAktivieren", texts::kBtAktivieren, texts::kHintNetzwerkAktivieren);
    g->addWidget(ckDHCP, 0, 0, 1, 2);
    g->addWidget(makeLabel(ts, texts::kLblAdresse, edAdresse), 1, 0);
    g->addWidget(edAdresse, 1, 1);
    g->addWidget(makeLabel(ts, texts::kLblGateway, edGateway), 2, 0);
    g->addWidget(edGateway, 2, 1);
    g->addWidget(makeLabel(ts, texts::kLblDNS, edDNS), 1, 2);
    g->addWidget(edDNS, 1, 3);
    g->addWidget(btnNetzwerkAktivieren, 2, 4);
    g->setColumnStretch(5, 1);
    connect(btnNetzwerkAktivieren, &QPushButton::clicked, this, &TServerSteuerung::btnNetzwerkAktivierenClick);
  }
  PageControl1->addTab(ts, u8(texts::kPageNetzwerk));

  // Boot
  ts = new QWidget(PageControl1);
  ts->setObjectName("tsBoot");
  {
    auto* v = new QVBoxLayout(ts);  // the buttons in the first row, as the fields on the other pages
    auto* h = new QHBoxLayout();
    v->addLayout(h);
    v->addStretch(1);
    btnReboot = makeButton(ts, "btnReboot", texts::kBtReboot, texts::kHintReboot);
    btnShutDown = makeButton(ts, "btnShutDown", texts::kBtShutDown, texts::kHintShutDown);
    h->addWidget(btnReboot);
    h->addWidget(btnShutDown);
    h->addStretch(1);
    connect(btnReboot, &QPushButton::clicked, this, &TServerSteuerung::btnRebootClick);
    connect(btnShutDown, &QPushButton::clicked, this, &TServerSteuerung::btnShutDownClick);
  }
  PageControl1->addTab(ts, u8(texts::kPageBoot));
  alignLabelColumns(forms, {0, 2});
  PageControl1->setCurrentIndex(0);
}

void TServerSteuerung::FormCreate() {
  guarded([&] {
    IniFile& ini = session_.LocalIni();
    edServer->setText(u8(ini.readString("CIFS", "Server")));
    edFreigabe->setText(u8(ini.readString("CIFS", "Freigabe")));
    edBenutzer->setText(u8(ini.readString("CIFS", "Login")));
    edDomain->setText(u8(ini.readString("CIFS", "Domain")));
    edPasswort->setText(u8(ini.readString("CIFS", "Password")));
    edPfad->setText(u8(ini.readString("CIFS", "Pfad")));
    chkV1->setChecked(ini.readBool("CIFS", "v1"));

    UserDomain ud = splitUserDomain(s(edBenutzer->text()), s(edDomain->text()));
    if (ud.split) {
      edBenutzer->setText(u8(ud.user));
      edDomain->setText(u8(ud.domain));
      ini.writeString("CIFS", "Login", ud.user);
      ini.writeString("CIFS", "Domain", ud.domain);
      session_.saveLocalIni();
    }
  });

  createPanels();

  guarded([&] {
    if (!session_.ShareMounted()) session_.MountShare();
  });
  guarded([&] { LoadServerInfo(); });
  guarded([&] {
    IniFile nl = session_.openUpdaterIni(paths::kNovaliftIni);
    nl.writeString("Prg", "Quayhand", texts::kQuayhandRelease);
    nl.save();
  });
}

void TServerSteuerung::createPanels() {
  mdFirebird = new TFirebird(session_, *this, this);
  AddFrame(mdFirebird, u8(texts::kCapFirebird));
  mdTLSProxy = new TTLSProxy(session_, *this, this);
  AddFrame(mdTLSProxy, u8(texts::kCapTLSProxy));
  mdVarnok = new TVarnok(session_, *this, this);
  AddFrame(mdVarnok, u8(texts::kCapVarnok));
  mdVarnokWeb = new TVarnokWEB(session_, *this, this);
  AddFrame(mdVarnokWeb, u8(texts::kCapVarnokWEB));
  mdFilora = new TFilora(session_, *this, this);
  AddFrame(mdFilora, u8(texts::kCapFilora));
  mdHttpApp = new THttpApp(session_, *this, this);
  AddFrame(mdHttpApp, u8(texts::kCapHttpApp));
  mdUpdate = new TUpdateConfig(session_, *this, this);
  AddFrame(mdUpdate, u8(texts::kCapUpdate));
  mdAgent = new TAgentConfig(session_, *this, this);
  AddFrame(mdAgent, u8(texts::kCapAgent));
  mdShell = new TShellConfig(session_, *this, this);
  AddFrame(mdShell, u8(texts::kCapShell));
}

void TServerSteuerung::AddFrame(TPanel* frame, const QString& caption) {
  auto* item = new QWidget(module_);
  item->setObjectName(frame->objectName().isEmpty() ? QString("item%1").arg(module_->count())
                                                    : frame->objectName() + "Item");
  auto* box = new QVBoxLayout(item);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  // the item's preferred height: the panel's design height plus 3 pixels
  const int height = frame->designHeight() + 3;
  frame->setParent(item);
  frame->setFixedHeight(height);
  box->addWidget(frame);
  module_->addItem(item, caption, height);  // adding opens the new item
  items_.insert(frame, item);
  frame->show();
}

void TServerSteuerung::SetFrameState(TPanel* panel, const QString& title, bool active) {
  QWidget* item = items_.value(panel, nullptr);
  if (!item) return;
  int index = module_->indexOf(item);
  if (index < 0) return;
  module_->setItemText(index, title + u8(active ? texts::kAktiv : texts::kInaktiv));
}

TTLSProxy* TServerSteuerung::tlsProxy() {
  return static_cast<TTLSProxy*>(mdTLSProxy);
}

QString TServerSteuerung::statusText() const {
  return stPanel_->text();
}

void TServerSteuerung::btVerbindenClick() {
  guarded([&] {
    auto refuse = [&](const std::string& text, QLineEdit* field) {
      session_.message(text);
      field->setFocus();
    };
    const std::string server = s(edServer->text());
    if (isBlank(server)) return refuse(texts::kMsgServerFehlt, edServer);
    if (!isDottedIPv4(server) && !resolver_.resolves(server))
      return refuse(texts::kMsgServerUnaufloesbar + server, edServer);
    // Only the server is trimmed for its test; share, user and password must
    // merely not be empty (a password of blanks is a password).
    if (edFreigabe->text().isEmpty()) return refuse(texts::kMsgFreigabeFehlt, edFreigabe);
    if (edBenutzer->text().isEmpty()) return refuse(texts::kMsgBenutzerFehlt, edBenutzer);
    if (edPasswort->text().isEmpty()) return refuse(texts::kMsgPasswortFehlt, edPasswort);

    std::vector<std::pair<std::string, std::string>> values = {{"Server", server},
                                                               {"Freigabe", s(edFreigabe->text())},
                                                               {"Login", s(edBenutzer->text())},
                                                               {"Domain", s(edDomain->text())},
                                                               {"Password", s(edPasswort->text())},
                                                               {"Pfad", s(edPfad->text())}};
    requireSingleLine(values);
    IniFile& ini = session_.LocalIni();
    for (const auto& [key, value] : values) ini.writeString("CIFS", key, value);
    ini.writeBool("CIFS", "v1", chkV1->isChecked());
    session_.saveLocalIni();

    session_.MountShare();
    if (!session_.ShareMounted())
      session_.message(texts::kMsgMountFehler);
    else
      LoadServerInfo();
  });
}

void TServerSteuerung::LoadServerInfo() {
  if (!session_.ShareMounted() || !session_.ConfigIni()) return;
  {
    const IniFile& c = *session_.ConfigIni();
    edProxyHost->setText(u8(c.readString("Proxy", "Host")));
    edProxyPort->setText(u8(c.readString("Proxy", "Port")));
    edProxyBenutzer->setText(u8(c.readString("Proxy", "Login")));
    edProxyPasswort->setText(u8(c.readString("Proxy", "Password")));
  }
  for (TPanel* p : {mdAgent, mdVarnok, mdVarnokWeb, mdShell, mdFilora, mdHttpApp, mdUpdate, mdFirebird, mdTLSProxy})
    if (p) guarded([&] { p->LoadConfig(); });
  guarded([&] { ProxyAktivieren(); });
  guarded([&] { readNetworkFile(); });
  session_.run(Command{"systemctl", "start", "systemd-networkd"});
}

void TServerSteuerung::readNetworkFile() {
  IniFile net(session_.real(paths::kWiredNetwork));
  if (net.readString("Network", "DHCP") == "yes") {
    ckDHCP->setChecked(true);
    edAdresse->clear();
    edGateway->clear();
    edDNS->clear();
  } else {
    ckDHCP->setChecked(false);
    edAdresse->setText(u8(net.readString("Network", "Address")));
    edGateway->setText(u8(net.readString("Network", "Gateway")));
    edDNS->setText(u8(net.readString("Network", "DNS")));
  }
}

void TServerSteuerung::ProxyAktivieren() {
  const std::string host = s(edProxyHost->text());
  if (isBlank(host)) {
    session_.run(Command{paths::kRemoveProxy});
  } else {
    session_.run(Command{paths::kSetProxy}.arg(
        proxyUrl(host, s(edProxyPort->text()), s(edProxyBenutzer->text()), s(edProxyPasswort->text()))));
  }
  for (TPanel* p : {mdVarnok, mdVarnokWeb, mdUpdate, mdFilora, mdHttpApp})
    if (p) guarded([&] { p->UpdateProxy(); });
}

void TServerSteuerung::btnProxyAktivierenClick() {
  guarded([&] {
    if (!session_.ShareMounted()) {
      session_.message(texts::kMsgErstVerbinden);
      return;
    }
    std::vector<std::pair<std::string, std::string>> values = {{"Host", s(edProxyHost->text())},
                                                               {"Port", s(edProxyPort->text())},
                                                               {"Login", s(edProxyBenutzer->text())},
                                                               {"Password", s(edProxyPasswort->text())}};
    requireSingleLine(values);
    IniFile* c = session_.ConfigIni();
    for (const auto& [key, value] : values) c->writeString("Proxy", key, value);
    session_.saveConfigIni();
    session_.WriteProxyIni(paths::kNovaliftIni, false);
    ProxyAktivieren();
    if (!session_.exists(paths::kProxyOk)) session_.message(texts::kMsgProxyFehler);
  });
}

void TServerSteuerung::btnNetzwerkAktivierenClick() {
  guarded([&] {
    const bool dhcp = ckDHCP->isChecked();
    std::vector<std::pair<std::string, std::string>> values = {{"DHCP", dhcp ? "yes" : "no"},
                                                               {"Address", dhcp ? "" : s(edAdresse->text())},
                                                               {"Gateway", dhcp ? "" : s(edGateway->text())},
                                                               {"DNS", dhcp ? "" : s(edDNS->text())}};
    requireSingleLine(values);
    SaveOptions o;
    o.mode = SaveMode::Atomic;
    o.createMode = 0644;
    o.forceMode = false;
    IniFile net(session_.real(paths::kWiredNetwork), o);
    for (const auto& [key, value] : values) net.writeString("Network", key, value);
    net.save();
    session_.run(Command{"systemctl", "restart", "systemd-networkd"});
  });
}

void TServerSteuerung::btnRebootClick() {
  guarded([&] { session_.run(Command{"reboot"}); });
}

void TServerSteuerung::btnShutDownClick() {
  guarded([&] { session_.run(Command{"shutdown", "-h", "0"}); });
}

void TServerSteuerung::tmStatusTimer() {
  guarded([&] {
    CpuCounters last{LastIdle, LastIO, LastTotal};
    std::string text = statusLine(readFile(session_.real(paths::kProcStat)),
                                  readFile(session_.real(paths::kProcMeminfo)), disk_.stat(), last, buildStamp_);
    LastIdle = last.idle;
    LastIO = last.io;
    LastTotal = last.total;
    stPanel_->setText(u8(text));
  });
}

void TServerSteuerung::tmUpdateTimer() {
  for (TPanel* p : {mdShell, mdAgent, mdUpdate, mdHttpApp, mdFilora, mdVarnok, mdVarnokWeb, mdTLSProxy, mdFirebird})
    if (p) guarded([&] { p->StatusUpdate(); });
}

}  // namespace qh
