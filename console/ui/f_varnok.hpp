#pragma once

// TVarnok: panel of the server application's container, with its mail settings
// (Config.ini [SMTP] and the container's smtp.ini) and "Novalift stilllegen".

#include "console/ui/TContainerPanel.hpp"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace qh {

class TVarnok : public TContainerPanel {
  Q_OBJECT
 public:
  TVarnok(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;

 public slots:
  void bSpeichernClick();
  void chkNovaliftClick();

 private:
  QGroupBox* gSMTP = nullptr;
  QLineEdit* edSMTPHost = nullptr;
  QLineEdit* edSMTPPort = nullptr;
  QLineEdit* edSMTPBenutzer = nullptr;
  QLineEdit* edSMTPPasswort = nullptr;
  QLineEdit* edSMTPAbsender = nullptr;
  QPushButton* bSpeichern = nullptr;
  QCheckBox* chkNovalift = nullptr;
};

}  // namespace qh
