#pragma once

// TAgentConfig: installs or removes the remote-service agent under the
// installation name kept in Config.ini [Agent] Name.

#include "console/ui/TPanel.hpp"

class QLineEdit;
class QPushButton;

namespace qh {

class TAgentConfig : public TPanel {
  Q_OBJECT
 public:
  TAgentConfig(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;
  void StatusUpdate() override;
  int designHeight() const override;

 public slots:
  void btnEinrichtenClick();
  void btnEntfernenClick();

 private:
  void act(bool install);

  QLineEdit* edName = nullptr;
  QPushButton* btnEinrichten = nullptr;
  QPushButton* btnEntfernen = nullptr;
};

}  // namespace qh
