#include "console/ui/f_meshagent.hpp"

#include <QGridLayout>

#include "console/core/ContainerSpec.hpp"
#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

TAgentConfig::TAgentConfig(Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QString::fromLatin1(agentSpec().className));
  auto* grid = new QGridLayout(this);
  setPanelMargins(grid);
  edName = labelledEdit(this, grid, 0, 0, "edName", pt::kLblAgentName, pt::kHintAgentName);
  auto* row = new QHBoxLayout();
  btnEinrichten = button(this, "btnEinrichten", pt::kEinrichten, pt::kHintAgentEinrichten);
  btnEntfernen = button(this, "btnEntfernen", pt::kEntfernen, pt::kHintAgentEntfernen);
  row->addWidget(btnEinrichten);
  row->addWidget(btnEntfernen);
  row->addStretch(1);
  grid->addLayout(row, 1, 0, 1, 2);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(2, 1);
  connect(btnEinrichten, &QPushButton::clicked, this, &TAgentConfig::btnEinrichtenClick);
  connect(btnEntfernen, &QPushButton::clicked, this, &TAgentConfig::btnEntfernenClick);
}

int TAgentConfig::designHeight() const {
  return agentSpec().height;
}

void TAgentConfig::LoadConfig() {
  guarded([&] {
    if (IniFile* ini = session().ConfigIni()) setEditText(edName, ini->readString("Agent", "Name"));
  });
  StatusUpdate();
}

void TAgentConfig::StatusUpdate() {
  guarded([&] {
    const AccessSpec& s = agentSpec();
    const bool active = session().run(s.probe) == 0;
    host().SetFrameState(this, u8(s.title), active);
  });
}

void TAgentConfig::btnEinrichtenClick() {
  act(true);
}
void TAgentConfig::btnEntfernenClick() {
  act(false);
}

void TAgentConfig::act(bool install) {
  bool done = false;
  guarded([&] {
    IniFile* ini = session().ConfigIni();
    if (!ini) {
      session().message(pt::kMsgNotConnected);
      return;
    }
    const std::string name = editText(edName);
    requireSingleLine({{"Name", name}});
    // the settings keep the name as typed; the script gets it trimmed
    ini->writeString("Agent", "Name", name);
    session().saveConfigIni();
    const AccessSpec& s = agentSpec();
    session().run(install ? installCommand(s, name) : removeCommand(s));
    done = true;
  });
  if (done) LoadConfig();
}

}  // namespace qh
