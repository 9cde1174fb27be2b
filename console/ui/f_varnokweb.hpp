#pragma once

// TVarnokWEB: panel of the server application's web container: external HTTP
// port, "Novalift stilllegen", the TLS proxy's domain and the server host.

#include "console/ui/TContainerPanel.hpp"

class QCheckBox;
class QLineEdit;

namespace qh {

class TVarnokWEB : public TContainerPanel {
  Q_OBJECT
 public:
  TVarnokWEB(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;

 public slots:
  void bProxyClick();
  void chkNovaliftClick();
  void chkHTTPExternClick();

 private:
  QCheckBox* chkHTTPExtern = nullptr;
  QCheckBox* chkNovalift = nullptr;
  QLineEdit* edTLSDomain = nullptr;
  QLineEdit* edVarnokServer = nullptr;
  QPushButton* bProxy = nullptr;
};

}  // namespace qh
