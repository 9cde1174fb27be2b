// TVarnok: panel of the server application's container, with its mail settings
// (Config.ini [SMTP] and the container's smtp.ini) and "Novalift stilllegen".
#pragma once

#include "ui/container_panel.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

class TVarnok : public TContainerPanel {
  Q_OBJECT
 public:
  TVarnok(qh::Session& session, FrameHost& host, QWidget* parent = nullptr);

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
