/*
 * Extends the common container panel with the settings of the HTTP application. LoadConfig() fills
 * the controls from the container's ini section. They return there by two routes: domain and
 * external-port flag are saved at once by their own handlers, while application, server and tenant
 * are handed to the base class through startSettings() and written when the container is started.
 */
#include "ui/f_httpapp.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/containers.h"
#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/f_tlsproxy.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using namespace panelui;

THttpApp::THttpApp(qh::Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(qh::ContainerKind::HttpApp, session, host, parent) {
  chkHTTPExtern = checkBox(this, "chkHTTPExtern", pt::ChkHTTPExtern, pt::HintHTTPExternApp);
  column_->addWidget(chkHTTPExtern);

  auto* grid = new QGridLayout();
  grid->setVerticalSpacing(2);
  edTLSDomain = labelledEdit(this, grid, 0, 0, "edTLSDomain", pt::LblTLSDomain, pt::HintTLSDomainApp);
  bSpeichern = button(this, "bSpeichern", pt::Speichern, pt::HintDomainSpeichern);
  grid->addWidget(bSpeichern, 0, 2);
  grid->setColumnStretch(3, 1);

  cmbApplikation = new QComboBox(this);
  cmbApplikation->setObjectName(QStringLiteral("cmbApplikation"));
  cmbApplikation->setToolTip(u8(pt::HintApplikation));
  // The position in this list is the value stored under "Anwendung", so reordering the entries
  // would change the meaning of existing settings.
  for (const char* app : pt::Applikationen) cmbApplikation->addItem(u8(app));
  auto* lbl = new QLabel(u8(pt::LblApplikation), this);
  lbl->setBuddy(cmbApplikation);
  grid->addWidget(lbl, 1, 0);
  grid->addWidget(cmbApplikation, 1, 1);
  edServer = labelledEdit(this, grid, 2, 0, "edServer", pt::LblDBServer, pt::HintDBServer);
  edMandant = labelledEdit(this, grid, 3, 0, "edMandant", pt::LblMandant, pt::HintMandant);
  column_->addLayout(grid);
  column_->addStretch(1);

  connect(bSpeichern, &QPushButton::clicked, this, &THttpApp::bSpeichernClick);
  // Connected to clicked, not toggled: setChecked() in LoadConfig() emits toggled but not clicked,
  // so loading does not write the setting back.
  connect(chkHTTPExtern, &QCheckBox::clicked, this, &THttpApp::chkHTTPExternClick);
}

// Without an ini the controls keep their contents. The probe stands outside the guarded body and
// therefore runs in that case too.
void THttpApp::LoadConfig() {
  guarded([&] {
    if (qh::IniFile* ini = session().ConfigIni()) {
      const char* c = table().container;
      chkHTTPExtern->setChecked(ini->readBool(c, "HTTPExtern", false));
      setText(edTLSDomain, ini->readString(c, "TLSDomain"));
      cmbApplikation->setCurrentIndex(qh::applicationIndex(ini->readInteger(c, "Anwendung", 0)));
      setText(edServer, ini->readString(c, "Server"));
      setText(edMandant, ini->readString(c, "Mandant"));
    }
  });
  StatusUpdate();
}

// Called by bStartenClick() before the start command, so these are the values on screen at that
// moment. With the third application selected, "Anwendung" becomes "2".
std::vector<std::pair<std::string, std::string>> THttpApp::startSettings() {
  return {{"Anwendung", std::to_string(cmbApplikation->currentIndex())},
          {"Server", text(edServer)},
          {"Mandant", text(edMandant)}};
}

void THttpApp::bSpeichernClick() {
  withShare([&](qh::IniFile& ini) {
    const std::string domain = text(edTLSDomain);
    // Must precede the write: a line break in the value would otherwise spill into a further line
    // of the ini.
    qh::requireSingleLine({{"TLSDomain", domain}});
    ini.writeString(table().container, "TLSDomain", domain);
    session().saveConfigIni();
    if (TTLSProxy* proxy = host().tlsProxy()) proxy->SetDomain("HTTPApplikation", domain);
  });
}

// Qt emits clicked after the box has changed, so isChecked() is already the new state.
void THttpApp::chkHTTPExternClick() {
  withShare([&](qh::IniFile& ini) {
    ini.writeBool(table().container, "HTTPExtern", chkHTTPExtern->isChecked());
    session().saveConfigIni();
  });
}
