#include "console/ui/f_shell.hpp"

#include <QHBoxLayout>

#include "console/core/ContainerSpec.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

TShellConfig::TShellConfig(Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QString::fromLatin1(shellSpec().className));
  auto* row = new QHBoxLayout(this);
  setPanelMargins(row);
  btnEinrichten = button(this, "btnEinrichten", pt::kEinrichten, pt::kHintShellEinrichten);
  btnEntfernen = button(this, "btnEntfernen", pt::kEntfernen, pt::kHintShellEntfernen);
  row->addWidget(btnEinrichten);
  row->addWidget(btnEntfernen);
  row->addStretch(1);
  connect(btnEinrichten, &QPushButton::clicked, this, &TShellConfig::btnEinrichtenClick);
  connect(btnEntfernen, &QPushButton::clicked, this, &TShellConfig::btnEntfernenClick);
}

int TShellConfig::designHeight() const {
  return shellSpec().height;
}

void TShellConfig::LoadConfig() {
  StatusUpdate();
}

void TShellConfig::StatusUpdate() {
  guarded([&] {
    const AccessSpec& s = shellSpec();
    const bool active = session().run(s.probe) == 0;
    host().SetFrameState(this, u8(s.title), active);
  });
}

void TShellConfig::btnEinrichtenClick() {
  act(true);
}
void TShellConfig::btnEntfernenClick() {
  act(false);
}

void TShellConfig::act(bool install) {
  bool done = false;
  guarded([&] {
    if (!session().ConfigIni()) {
      session().message(pt::kMsgNotConnected);
      return;
    }
    const AccessSpec& s = shellSpec();
    session().run(install ? installCommand(s, {}) : removeCommand(s));
    done = true;
  });
  if (done) LoadConfig();
}

}  // namespace qh
