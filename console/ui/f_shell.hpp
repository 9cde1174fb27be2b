#pragma once

// TShellConfig: switches SSH access to the appliance on or off.

#include "console/ui/TPanel.hpp"

class QPushButton;

namespace qh {

class TShellConfig : public TPanel {
  Q_OBJECT
 public:
  TShellConfig(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;
  void StatusUpdate() override;
  int designHeight() const override;

 public slots:
  void btnEinrichtenClick();
  void btnEntfernenClick();

 private:
  void act(bool install);

  QPushButton* btnEinrichten = nullptr;
  QPushButton* btnEntfernen = nullptr;
};

}  // namespace qh
