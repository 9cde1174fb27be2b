#pragma once

// THttpApp: panel of the HTTP application's container: which application,
// its database server and tenant (recorded at start), the external HTTP port
// and the TLS proxy's domain.

#include "console/ui/TContainerPanel.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qh {

class THttpApp : public TContainerPanel {
  Q_OBJECT
 public:
  THttpApp(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;

 public slots:
  void bSpeichernClick();
  void chkHTTPExternClick();

 protected:
  std::vector<std::pair<std::string, std::string>> startSettings() override;

 private:
  QCheckBox* chkHTTPExtern = nullptr;
  QLineEdit* edTLSDomain = nullptr;
  QPushButton* bSpeichern = nullptr;
  QComboBox* cmbApplikation = nullptr;
  QLineEdit* edServer = nullptr;
  QLineEdit* edMandant = nullptr;
};

}  // namespace qh
