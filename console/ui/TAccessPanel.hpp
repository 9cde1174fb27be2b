#pragma once

// TAccessPanel: the pattern both remote-access panels share (install, remove,
// state probe). What differs between them is the AccessInfo; TAgentConfig adds
// the installation name, which it saves before either script runs.

#include <string>

#include "console/core/ContainerInfo.hpp"
#include "console/ui/TPanel.hpp"

class QHBoxLayout;
class QPushButton;

namespace qh {

class IniFile;

class TAccessPanel : public TPanel {
  Q_OBJECT
 public:
  TAccessPanel(const AccessInfo& info, Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override { StatusUpdate(); }
  void StatusUpdate() override;
  int designHeight() const override { return info_.height; }

 public slots:
  void btnEinrichtenClick();
  void btnEntfernenClick();

 protected:
  // Creates both buttons with their hints and puts them into row, followed by a stretch.
  void addButtons(QHBoxLayout* row, const char* hintEinrichten, const char* hintEntfernen);
  // Called with the share connected, before either script runs; returns the name for the
  // install script (used only by a panel whose install script takes a name). Throws to stop the action.
  virtual std::string saveSettings(IniFile&) { return {}; }

  QPushButton* btnEinrichten = nullptr;
  QPushButton* btnEntfernen = nullptr;

 private:
  void act(bool install);

  const AccessInfo& info_;
};

}  // namespace qh
