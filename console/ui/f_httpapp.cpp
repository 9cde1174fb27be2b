#include "console/ui/f_httpapp.hpp"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "console/core/ContainerInfo.hpp"
#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"
#include "console/ui/f_tlsproxy.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

THttpApp::THttpApp(Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(ContainerKind::HttpApp, session, host, parent) {
  chkHTTPExtern = checkBox(this, "chkHTTPExtern", pt::kChkHTTPExtern, pt::kHintHTTPExternApp);
  column_->addWidget(chkHTTPExtern);

  auto* grid = new QGridLayout();
  edTLSDomain = labelledEdit(this, grid, 0, 0, "edTLSDomain", pt::kLblTLSDomain, pt::kHintTLSDomainApp);
  bSpeichern = button(this, "bSpeichern", pt::kSpeichern, pt::kHintDomainSpeichern);
  grid->addWidget(bSpeichern, 0, 2);
  grid->setColumnStretch(3, 1);

  cmbApplikation = new QComboBox(this);
  cmbApplikation->setObjectName(QStringLiteral("cmbApplikation"));
  cmbApplikation->setFixedWidth(kEditWidth);
  cmbApplikation->setToolTip(u8(pt::kHintApplikation));
  for (const char* app : pt::kApplikationen) cmbApplikation->addItem(u8(app));
  auto* lbl = new QLabel(u8(pt::kLblApplikation), this);
  lbl->setBuddy(cmbApplikation);
  grid->addWidget(lbl, 1, 0);
  grid->addWidget(cmbApplikation, 1, 1);
  edServer = labelledEdit(this, grid, 2, 0, "edServer", pt::kLblDBServer, pt::kHintDBServer);
  edMandant = labelledEdit(this, grid, 3, 0, "edMandant", pt::kLblMandant, pt::kHintMandant);
  column_->addLayout(grid);
  column_->addStretch(1);

  connect(bSpeichern, &QPushButton::clicked, this, &THttpApp::bSpeichernClick);
  connect(chkHTTPExtern, &QCheckBox::clicked, this, &THttpApp::chkHTTPExternClick);
}

void THttpApp::LoadConfig() {
  guarded([&] {
    if (IniFile* ini = session().ConfigIni()) {
      const char* c = table().container;
      chkHTTPExtern->setChecked(ini->readBool(c, "HTTPExtern", false));
      setEditText(edTLSDomain, ini->readString(c, "TLSDomain"));
      cmbApplikation->setCurrentIndex(applicationIndex(ini->readInteger(c, "Anwendung", 0)));
      setEditText(edServer, ini->readString(c, "Server"));
      setEditText(edMandant, ini->readString(c, "Mandant"));
    }
  });
  StatusUpdate();
}

std::vector<std::pair<std::string, std::string>> THttpApp::startSettings() {
  return {{"Anwendung", std::to_string(cmbApplikation->currentIndex())},
          {"Server", editText(edServer)},
          {"Mandant", editText(edMandant)}};
}

void THttpApp::bSpeichernClick() {
  withShare([&](IniFile& ini) {
    const std::string domain = editText(edTLSDomain);
    requireSingleLine({{"TLSDomain", domain}});
    ini.writeString(table().container, "TLSDomain", domain);
    session().saveConfigIni();
    if (TTLSProxy* proxy = host().tlsProxy()) proxy->SetDomain("HTTPApplikation", domain);
  });
}

void THttpApp::chkHTTPExternClick() {
  withShare([&](IniFile& ini) {
    ini.writeBool(table().container, "HTTPExtern", chkHTTPExtern->isChecked());
    session().saveConfigIni();
  });
}

}  // namespace qh
