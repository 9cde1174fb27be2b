#include "console/ui/f_shell.hpp"

#include <QHBoxLayout>

#include "console/core/ContainerInfo.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;

TShellConfig::TShellConfig(Session& session, FrameHost& host, QWidget* parent)
    : TAccessPanel(shellInfo(), session, host, parent) {
  auto* row = new QHBoxLayout(this);
  panelui::setPanelMargins(row);
  addButtons(row, pt::kHintShellEinrichten, pt::kHintShellEntfernen);
}

}  // namespace qh
