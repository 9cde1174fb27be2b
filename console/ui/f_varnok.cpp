#include "console/ui/f_varnok.hpp"

#include <QGroupBox>
#include <QVBoxLayout>

#include "console/core/ContainerInfo.hpp"
#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

namespace {
constexpr const char* kSmtp = "SMTP";
}

TVarnok::TVarnok(Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(ContainerKind::Varnok, session, host, parent) {
  gSMTP = new QGroupBox(u8(pt::kGroupSMTP), this);
  gSMTP->setObjectName(QStringLiteral("gSMTP"));
  auto* grid = new QGridLayout(gSMTP);
  edSMTPHost = labelledEdit(gSMTP, grid, 0, 0, "edSMTPHost", pt::kLblSMTPHost, pt::kHintSMTPHost);
  edSMTPPort = labelledEdit(gSMTP, grid, 0, 2, "edSMTPPort", pt::kLblSMTPPort, pt::kHintSMTPPort);
  edSMTPPort->setInputMask(QStringLiteral("99999;_"));
  edSMTPPort->setFixedWidth(kPortWidth);
  edSMTPBenutzer = labelledEdit(gSMTP, grid, 1, 0, "edSMTPBenutzer", pt::kLblSMTPBenutzer, pt::kHintSMTPBenutzer);
  edSMTPPasswort = labelledEdit(gSMTP, grid, 1, 2, "edSMTPPasswort", pt::kLblSMTPPasswort, pt::kHintSMTPPasswort);
  makePassword(edSMTPPasswort);
  edSMTPAbsender = labelledEdit(gSMTP, grid, 2, 0, "edSMTPAbsender", pt::kLblSMTPAbsender, pt::kHintSMTPAbsender);
  bSpeichern = button(gSMTP, "bSpeichern", pt::kSpeichern, pt::kHintSMTPSpeichern);
  grid->addWidget(bSpeichern, 2, 3, Qt::AlignLeft);  // its own width, not the column's
  grid->setColumnStretch(4, 1);
  column_->addWidget(gSMTP);

  chkNovalift = checkBox(this, "chkNovalift", pt::kChkNovalift, pt::kHintNovalift);
  column_->addWidget(chkNovalift);
  column_->addStretch(1);

  connect(bSpeichern, &QPushButton::clicked, this, &TVarnok::bSpeichernClick);
  // clicked, not toggled: loading the box must not write it back
  connect(chkNovalift, &QCheckBox::clicked, this, &TVarnok::chkNovaliftClick);
}

void TVarnok::LoadConfig() {
  guarded([&] {
    if (IniFile* ini = session().ConfigIni()) {
      setEditText(edSMTPHost, ini->readString(kSmtp, "Host"));
      setEditText(edSMTPPort, ini->readString(kSmtp, "Port"));
      setEditText(edSMTPBenutzer, ini->readString(kSmtp, "Login"));
      setEditText(edSMTPPasswort, ini->readString(kSmtp, "Passwort"));
      setEditText(edSMTPAbsender, ini->readString(kSmtp, "Absender"));
      chkNovalift->setChecked(ini->readBool(table().container, "NoNovalift", false));
    }
  });
  StatusUpdate();
}

void TVarnok::bSpeichernClick() {
  withShare([&](IniFile& ini) {
    const std::vector<std::pair<std::string, std::string>> kv{{"Host", editText(edSMTPHost)},
                                                              {"Port", editText(edSMTPPort)},
                                                              {"Login", editText(edSMTPBenutzer)},
                                                              {"Passwort", editText(edSMTPPasswort)},
                                                              {"Absender", editText(edSMTPAbsender)}};
    requireSingleLine(kv);
    for (const auto& [k, v] : kv) ini.writeString(kSmtp, k, v);
    session().saveConfigIni();
    session().ensureShareDir("/Quayhand/config/Varnok");
    session().ensureShareDir("/Quayhand/config/Varnok/conf");
    IniFile smtp = session().openShareIni(kSmtpIniPath);
    for (const auto& [k, v] : kv) smtp.writeString(kSmtp, k, v);
    smtp.save();
  });
}

void TVarnok::chkNovaliftClick() {
  withShare([&](IniFile& ini) {
    ini.writeBool(table().container, "NoNovalift", chkNovalift->isChecked());
    session().saveConfigIni();
    UpdateProxy();
  });
}

}  // namespace qh
