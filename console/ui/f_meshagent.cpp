#include "console/ui/f_meshagent.hpp"

#include <QGridLayout>
#include <QHBoxLayout>

#include "console/core/ContainerInfo.hpp"
#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

TAgentConfig::TAgentConfig(Session& session, FrameHost& host, QWidget* parent)
    : TAccessPanel(agentInfo(), session, host, parent) {
  auto* grid = new QGridLayout(this);
  setPanelMargins(grid);
  edName = labelledEdit(this, grid, 0, 0, "edName", pt::kLblAgentName, pt::kHintAgentName);
  auto* row = new QHBoxLayout();
  addButtons(row, pt::kHintAgentEinrichten, pt::kHintAgentEntfernen);
  grid->addLayout(row, 1, 0, 1, 2);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(2, 1);
}

void TAgentConfig::LoadConfig() {
  guarded([&] {
    if (IniFile* ini = session().ConfigIni()) setEditText(edName, ini->readString("Agent", "Name"));
  });
  StatusUpdate();
}

std::string TAgentConfig::saveSettings(IniFile& ini) {
  const std::string name = editText(edName);
  requireSingleLine({{"Name", name}});
  // the settings keep the name as typed; the script gets it trimmed
  ini.writeString("Agent", "Name", name);
  session().saveConfigIni();
  return name;
}

}  // namespace qh
