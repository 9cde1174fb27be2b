// TAgentConfig: installs or removes the remote-service agent under the
// installation name kept in Config.ini [Agent] Name.
#pragma once

#include "ui/panel.h"

class QLineEdit;
class QPushButton;

class TAgentConfig : public TPanel {
  Q_OBJECT
 public:
  TAgentConfig(qh::Session& session, FrameHost& host, QWidget* parent = nullptr);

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
