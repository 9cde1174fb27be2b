/*
 * Adds mail settings and one check box to the container panel it derives from. LoadConfig fills
 * the controls from Config.ini; each of the two click handlers writes its own part back, inside
 * withShare. The mail values go to two places, [SMTP] in Config.ini and the container's own
 * smtp.ini, while the check box is kept in the section named by table().container and is followed
 * by UpdateProxy.
 */
#include "ui/f_varnok.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "core/containers.h"
#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using namespace panelui;

namespace {
constexpr const char* kSmtp = "SMTP";
}

TVarnok::TVarnok(qh::Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(qh::ContainerKind::Varnok, session, host, parent) {
  gSMTP = new QGroupBox(u8(pt::GroupSMTP), this);
  gSMTP->setObjectName(QStringLiteral("gSMTP"));
  auto* grid = new QGridLayout(gSMTP);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  edSMTPHost = labelledEdit(gSMTP, grid, 0, 0, "edSMTPHost", pt::LblSMTPHost, pt::HintSMTPHost);
  edSMTPPort = labelledEdit(gSMTP, grid, 0, 2, "edSMTPPort", pt::LblSMTPPort, pt::HintSMTPPort);
  // The mask admits digits only, in five places shown as _ while empty; text() drops the blanks,
  // so a typed 587 is read as "587".
  edSMTPPort->setInputMask(QStringLiteral("99999;_"));
  edSMTPPort->setMinimumWidth(70);
  edSMTPPort->setMaximumWidth(90);
  edSMTPBenutzer = labelledEdit(gSMTP, grid, 1, 0, "edSMTPBenutzer", pt::LblSMTPBenutzer, pt::HintSMTPBenutzer);
  edSMTPPasswort = labelledEdit(gSMTP, grid, 1, 2, "edSMTPPasswort", pt::LblSMTPPasswort, pt::HintSMTPPasswort);
  makePassword(edSMTPPasswort);
  edSMTPAbsender = labelledEdit(gSMTP, grid, 2, 0, "edSMTPAbsender", pt::LblSMTPAbsender, pt::HintSMTPAbsender);
  bSpeichern = button(gSMTP, "bSpeichern", pt::Speichern, pt::HintSMTPSpeichern);
  grid->addWidget(bSpeichern, 2, 3);
  grid->setColumnStretch(4, 1);
  column_->addWidget(gSMTP);

  chkNovalift = checkBox(this, "chkNovalift", pt::ChkNovalift, pt::HintNovalift);
  column_->addWidget(chkNovalift);
  column_->addStretch(1);

  connect(bSpeichern, &QPushButton::clicked, this, &TVarnok::bSpeichernClick);
  // clicked, not toggled: loading the box must not write it back
  connect(chkNovalift, &QCheckBox::clicked, this, &TVarnok::chkNovaliftClick);
}

void TVarnok::LoadConfig() {
  guarded([&] {
    if (qh::IniFile* ini = session().ConfigIni()) {
      setText(edSMTPHost, ini->readString(kSmtp, "Host"));
      setText(edSMTPPort, ini->readString(kSmtp, "Port"));
      setText(edSMTPBenutzer, ini->readString(kSmtp, "Login"));
      setText(edSMTPPasswort, ini->readString(kSmtp, "Passwort"));
      setText(edSMTPAbsender, ini->readString(kSmtp, "Absender"));
      chkNovalift->setChecked(ini->readBool(table().container, "NoNovalift", false));
    }
  });
  // Stands outside guarded(), so the state is refreshed even when there is no Config.ini or
  // reading it failed.
  StatusUpdate();
}

void TVarnok::bSpeichernClick() {
  withShare([&](qh::IniFile& ini) {
    const std::vector<std::pair<std::string, std::string>> kv{{"Host", text(edSMTPHost)},
                                                              {"Port", text(edSMTPPort)},
                                                              {"Login", text(edSMTPBenutzer)},
                                                              {"Passwort", text(edSMTPPasswort)},
                                                              {"Absender", text(edSMTPAbsender)}};
    // Comes before the first writeString, so an exception here leaves both ini files unchanged.
    qh::requireSingleLine(kv);
    for (const auto& [k, v] : kv) ini.writeString(kSmtp, k, v);
    // Config.ini is saved first; if preparing the folders or smtp.ini then fails, the new values
    // are already kept there.
    session().saveConfigIni();
    session().ensureShareDir("/Quayhand/config/Varnok");
    session().ensureShareDir("/Quayhand/config/Varnok/conf");
    qh::IniFile smtp = session().openShareIni(qh::SmtpIniPath);
    for (const auto& [k, v] : kv) smtp.writeString(kSmtp, k, v);
    smtp.save();
  });
}

void TVarnok::chkNovaliftClick() {
  withShare([&](qh::IniFile& ini) {
    ini.writeBool(table().container, "NoNovalift", chkNovalift->isChecked());
    session().saveConfigIni();
    // Runs after the save, so an exception while saving skips it.
    UpdateProxy();
  });
}
