#include "console/ui/f_varnokweb.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"
#include "console/ui/f_tlsproxy.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

TVarnokWEB::TVarnokWEB(Session& session, FrameHost& host, QWidget* parent)
    : TContainerPanel(ContainerKind::VarnokWeb, session, host, parent) {
  auto* boxes = new QHBoxLayout();
  chkHTTPExtern = checkBox(this, "chkHTTPExtern", pt::kChkHTTPExtern, pt::kHintHTTPExternWeb);
  // The server's box has a hint; this one has none.
  chkNovalift = checkBox(this, "chkNovalift", pt::kChkNovalift, "");
  boxes->addWidget(chkHTTPExtern);
  boxes->addWidget(chkNovalift);
  boxes->addStretch(1);
  column_->addLayout(boxes);

  auto* grid = new QGridLayout();
  edTLSDomain = labelledEdit(this, grid, 0, 0, "edTLSDomain", pt::kLblTLSDomain, pt::kHintTLSDomainWeb);
  edVarnokServer = labelledEdit(this, grid, 1, 0, "edVarnokServer", pt::kLblVarnokServer, pt::kHintVarnokServer);
  bProxy = button(this, "bProxy", pt::kSpeichern, pt::kHintDomainSpeichern);
  grid->addWidget(bProxy, 1, 2);
  grid->setColumnStretch(3, 1);
  column_->addLayout(grid);
  column_->addStretch(1);

  connect(bProxy, &QPushButton::clicked, this, &TVarnokWEB::bProxyClick);
  connect(chkNovalift, &QCheckBox::clicked, this, &TVarnokWEB::chkNovaliftClick);
  connect(chkHTTPExtern, &QCheckBox::clicked, this, &TVarnokWEB::chkHTTPExternClick);
}

void TVarnokWEB::LoadConfig() {
  guarded([&] {
    if (IniFile* ini = session().ConfigIni()) {
      const char* c = table().container;
      chkNovalift->setChecked(ini->readBool(c, "NoNovalift", false));
      chkHTTPExtern->setChecked(ini->readBool(c, "HTTPExtern", false));
      setEditText(edTLSDomain, ini->readString(c, "TLSDomain"));
      setEditText(edVarnokServer, ini->readString(c, "VarnokServer"));
    }
  });
  StatusUpdate();
}

void TVarnokWEB::bProxyClick() {
  withShare([&](IniFile& ini) {
    const std::string domain = editText(edTLSDomain);
    const std::vector<std::pair<std::string, std::string>> kv{{"TLSDomain", domain},
                                                              {"VarnokServer", editText(edVarnokServer)}};
    requireSingleLine(kv);
    for (const auto& [k, v] : kv) ini.writeString(table().container, k, v);
    session().saveConfigIni();
    if (TTLSProxy* proxy = host().tlsProxy()) proxy->SetDomain("VarnokWeb", domain);
  });
}

void TVarnokWEB::chkNovaliftClick() {
  withShare([&](IniFile& ini) {
    ini.writeBool(table().container, "NoNovalift", chkNovalift->isChecked());
    session().saveConfigIni();
    UpdateProxy();
  });
}

void TVarnokWEB::chkHTTPExternClick() {
  withShare([&](IniFile& ini) {
    ini.writeBool(table().container, "HTTPExtern", chkHTTPExtern->isChecked());
    session().saveConfigIni();
  });
}

}  // namespace qh
