/*
 * Shows the web container's settings and writes them back in three independent handlers, all to
 * the Config.ini section named by table().container. The two check boxes are stored as soon as
 * they are clicked, the two text fields together when the button is pressed. The domain also goes
 * to the TLS proxy panel, reached through the host, which keeps the matching rule files.
 */
#include "ui/f_varnokweb.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/f_tlsproxy.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using namespace panelui;

TVarnokWEB::TVarnokWEB(qh::Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(qh::ContainerKind::VarnokWeb, session, host, parent) {
  auto* boxes = new QHBoxLayout();
  chkHTTPExtern = checkBox(this, "chkHTTPExtern", pt::ChkHTTPExtern, pt::HintHTTPExternWeb);
  // The server's box has a hint; this one has none.
  chkNovalift = checkBox(this, "chkNovalift", pt::ChkNovalift, "");
  boxes->addWidget(chkHTTPExtern);
  boxes->addWidget(chkNovalift);
  boxes->addStretch(1);
  column_->addLayout(boxes);

  auto* grid = new QGridLayout();
  grid->setVerticalSpacing(2);
  edTLSDomain = labelledEdit(this, grid, 0, 0, "edTLSDomain", pt::LblTLSDomain, pt::HintTLSDomainWeb);
  edVarnokServer = labelledEdit(this, grid, 1, 0, "edVarnokServer", pt::LblVarnokServer, pt::HintVarnokServer);
  bProxy = button(this, "bProxy", pt::Speichern, pt::HintDomainSpeichern);
  grid->addWidget(bProxy, 1, 2);
  grid->setColumnStretch(3, 1);
  column_->addLayout(grid);
  column_->addStretch(1);

  connect(bProxy, &QPushButton::clicked, this, &TVarnokWEB::bProxyClick);
  // clicked comes from the user only; setChecked in LoadConfig does not emit it, so loading writes
  // nothing back.
  connect(chkNovalift, &QCheckBox::clicked, this, &TVarnokWEB::chkNovaliftClick);
  connect(chkHTTPExtern, &QCheckBox::clicked, this, &TVarnokWEB::chkHTTPExternClick);
}

void TVarnokWEB::LoadConfig() {
  guarded([&] {
    if (qh::IniFile* ini = session().ConfigIni()) {
      const char* c = table().container;
      chkNovalift->setChecked(ini->readBool(c, "NoNovalift", false));
      chkHTTPExtern->setChecked(ini->readBool(c, "HTTPExtern", false));
      setText(edTLSDomain, ini->readString(c, "TLSDomain"));
      setText(edVarnokServer, ini->readString(c, "VarnokServer"));
    }
  });
  // Also runs when Config.ini is absent or could not be read.
  StatusUpdate();
}

void TVarnokWEB::bProxyClick() {
  withShare([&](qh::IniFile& ini) {
    const std::string domain = text(edTLSDomain);
    const std::vector<std::pair<std::string, std::string>> kv{{"TLSDomain", domain},
                                                              {"VarnokServer", text(edVarnokServer)}};
    // Checked before either value is written, so an exception here leaves Config.ini as it was.
    qh::requireSingleLine(kv);
    for (const auto& [k, v] : kv) ini.writeString(table().container, k, v);
    session().saveConfigIni();
    // tlsProxy() may be null while the window is creating its panels; the domain is then stored in
    // Config.ini only. A blank domain makes SetDomain remove both rule files.
    if (TTLSProxy* proxy = host().tlsProxy()) proxy->SetDomain("VarnokWeb", domain);
  });
}

void TVarnokWEB::chkNovaliftClick() {
  withShare([&](qh::IniFile& ini) {
    ini.writeBool(table().container, "NoNovalift", chkNovalift->isChecked());
    session().saveConfigIni();
    UpdateProxy();
  });
}

void TVarnokWEB::chkHTTPExternClick() {
  withShare([&](qh::IniFile& ini) {
    ini.writeBool(table().container, "HTTPExtern", chkHTTPExtern->isChecked());
    session().saveConfigIni();
  });
}
