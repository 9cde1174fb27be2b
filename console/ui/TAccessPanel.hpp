#pragma once

// TAccessPanel: the pattern both remote-access panels share (install, remove,
// state probe). What differs between them is the AccessSpec; TAgentConfig adds
// the installation name, which it saves before either script runs.

#include <string>

#include "console/core/ContainerSpec.hpp"
#include "console/ui/TPanel.hpp"

class QHBoxLayout;
class QPushButton;

namespace qh {

class IniFile;

class TAccessPanel : public TPanel {
  Q_OBJECT
 public:
  TAccessPanel(const AccessSpec& spec, Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override { StatusUpdate(); }
  void StatusUpdate() override;
  int designHeight() const override { return spec_.height; }

 public slots:
  void btnEinrichtenClick();
  void btnEntfernenClick();

 protected:
  // Creates both buttons with their hints and puts them into row, followed by a stretch.
  void addButtons(QHBoxLayout* row, const char* hintEinrichten, const char* hintEntfernen);
  // Called with the share connected, before either script runs; returns the name for the
  // install script (used only where the spec's script takes one). Throws to stop the action.
  virtual std::string saveSettings(IniFile&) { return {}; }

  QPushButton* btnEinrichten = nullptr;
  QPushButton* btnEntfernen = nullptr;

 private:
  void act(bool install);

  const AccessSpec& spec_;
};

}  // namespace qh
