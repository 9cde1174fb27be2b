#pragma once

// TAgentConfig: installs or removes the remote-service agent under the
// installation name kept in Config.ini [Agent] Name.

#include <string>

#include "console/ui/TAccessPanel.hpp"

class QLineEdit;

namespace qh {

class TAgentConfig : public TAccessPanel {
  Q_OBJECT
 public:
  TAgentConfig(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;

 protected:
  std::string saveSettings(IniFile& ini) override;

 private:
  QLineEdit* edName = nullptr;
};

}  // namespace qh
