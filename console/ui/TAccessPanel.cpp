#include "console/ui/TAccessPanel.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

TAccessPanel::TAccessPanel(const AccessInfo& info, Session& session, FrameHost& host, QWidget* parent)
    : TPanel(session, host, parent), info_(info) {
  setObjectName(QString::fromLatin1(info_.className));
}

void TAccessPanel::addButtons(QHBoxLayout* row, const char* hintEinrichten, const char* hintEntfernen) {
  btnEinrichten = button(this, "btnEinrichten", pt::kEinrichten, hintEinrichten);
  btnEntfernen = button(this, "btnEntfernen", pt::kEntfernen, hintEntfernen);
  row->addWidget(btnEinrichten);
  row->addWidget(btnEntfernen);
  row->addStretch(1);
  connect(btnEinrichten, &QPushButton::clicked, this, &TAccessPanel::btnEinrichtenClick);
  connect(btnEntfernen, &QPushButton::clicked, this, &TAccessPanel::btnEntfernenClick);
}

void TAccessPanel::StatusUpdate() {
  guarded([&] {
    const bool active = session().run(info_.probe) == 0;
    host().SetFrameState(this, u8(info_.title), active);
  });
}

void TAccessPanel::btnEinrichtenClick() {
  act(true);
}
void TAccessPanel::btnEntfernenClick() {
  act(false);
}

void TAccessPanel::act(bool install) {
  bool done = false;
  guarded([&] {
    IniFile* ini = session().ConfigIni();
    if (!ini) {
      session().message(pt::kMsgNotConnected);
      return;
    }
    const std::string name = saveSettings(*ini);
    session().run(install ? installCommand(info_, name) : removeCommand(info_));
    done = true;
  });
  if (done) LoadConfig();
}

}  // namespace qh
