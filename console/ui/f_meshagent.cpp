/*
 * Installs and removes the agent and shows whether it is active. Both buttons end in act(), which
 * stores the name in the ini, runs the matching command and then reloads the panel. Reloading
 * reads the name back and probes the agent, and the probe result goes to the FrameHost.
 */
#include "ui/f_meshagent.h"

#include <QGridLayout>

#include "core/containers.h"
#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using namespace panelui;

TAgentConfig::TAgentConfig(qh::Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QString::fromLatin1(qh::agentSpec().className));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(4);
  edName = labelledEdit(this, grid, 0, 0, "edName", pt::LblAgentName, pt::HintAgentName);
  auto* row = new QHBoxLayout();
  btnEinrichten = button(this, "btnEinrichten", pt::Einrichten, pt::HintAgentEinrichten);
  btnEntfernen = button(this, "btnEntfernen", pt::Entfernen, pt::HintAgentEntfernen);
  row->addWidget(btnEinrichten);
  row->addWidget(btnEntfernen);
  row->addStretch(1);
  grid->addLayout(row, 1, 0, 1, 2);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(2, 1);
  connect(btnEinrichten, &QPushButton::clicked, this, &TAgentConfig::btnEinrichtenClick);
  connect(btnEntfernen, &QPushButton::clicked, this, &TAgentConfig::btnEntfernenClick);
}

int TAgentConfig::designHeight() const { return qh::agentSpec().height; }

// The probe runs even when there is no ini to read the name from; the field then keeps its text.
void TAgentConfig::LoadConfig() {
  guarded([&] {
    if (qh::IniFile* ini = session().ConfigIni()) setText(edName, ini->readString("Agent", "Name"));
  });
  StatusUpdate();
}

void TAgentConfig::StatusUpdate() {
  guarded([&] {
    const qh::AccessSpec& s = qh::agentSpec();
    const bool active = session().run(s.probe) == 0;
    host().SetFrameState(this, u8(s.title), active);
  });
}

void TAgentConfig::btnEinrichtenClick() { act(true); }
void TAgentConfig::btnEntfernenClick() { act(false); }

// done is set as the last step of the guarded body. A missing ini or an exception leaves it false,
// so the panel is not reloaded and the typed name stays in the field for another try.
void TAgentConfig::act(bool install) {
  bool done = false;
  guarded([&] {
    qh::IniFile* ini = session().ConfigIni();
    if (!ini) {
      session().Message(pt::MsgNotConnected);
      return;
    }
    const std::string name = text(edName);
    qh::requireSingleLine({{"Name", name}});
    // the settings keep the name as typed; the script gets it trimmed
    ini->writeString("Agent", "Name", name);
    // Saved before the command runs, so the name is kept even if the command fails. Removal takes
    // this path too and stores the current name, though its command does not use it.
    session().saveConfigIni();
    const qh::AccessSpec& s = qh::agentSpec();
    session().run(install ? qh::installCommand(s, name) : qh::removeCommand(s));
    done = true;
  });
  if (done) LoadConfig();
}
