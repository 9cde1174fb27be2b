/*
 * Installs and removes the shell access described by shellSpec() and shows whether it is active.
 * Both buttons end in act(), which runs the command and then probes again, passing the result to
 * the FrameHost.
 */
#include "ui/f_shell.h"

#include <QHBoxLayout>

#include "core/containers.h"
#include "core/panel_texts.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using namespace panelui;

TShellConfig::TShellConfig(qh::Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QString::fromLatin1(qh::shellSpec().className));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  btnEinrichten = button(this, "btnEinrichten", pt::Einrichten, pt::HintShellEinrichten);
  btnEntfernen = button(this, "btnEntfernen", pt::Entfernen, pt::HintShellEntfernen);
  row->addWidget(btnEinrichten);
  row->addWidget(btnEntfernen);
  row->addStretch(1);
  connect(btnEinrichten, &QPushButton::clicked, this, &TShellConfig::btnEinrichtenClick);
  connect(btnEntfernen, &QPushButton::clicked, this, &TShellConfig::btnEntfernenClick);
}

int TShellConfig::designHeight() const { return qh::shellSpec().height; }

// This panel has no stored settings, so loading comes down to the probe.
void TShellConfig::LoadConfig() { StatusUpdate(); }

void TShellConfig::StatusUpdate() {
  guarded([&] {
    const qh::AccessSpec& s = qh::shellSpec();
    const bool active = session().run(s.probe) == 0;
    host().SetFrameState(this, u8(s.title), active);
  });
}

void TShellConfig::btnEinrichtenClick() { act(true); }
void TShellConfig::btnEntfernenClick() { act(false); }

void TShellConfig::act(bool install) {
  bool done = false;
  guarded([&] {
    // The ini serves purely as a test for a connection here; nothing is read from it or written to
    // it.
    if (!session().ConfigIni()) {
      session().Message(pt::MsgNotConnected);
      return;
    }
    const qh::AccessSpec& s = qh::shellSpec();
    // installCommand() is shared with the agent panel, which passes a name; there is none here,
    // hence the empty argument.
    session().run(install ? qh::installCommand(s, {}) : qh::removeCommand(s));
    done = true;
  });
  // Reached with done true when the body ran to its end, so a refused or failed action triggers no
  // new probe.
  if (done) LoadConfig();
}
