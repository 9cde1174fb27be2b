#pragma once

// TUpdateConfig: the update folders on the share, each with its program.
// Saving writes Config.ini [UPDATER] and prepares every listed folder's
// Novalift.ini; "Updaten" saves and then runs the client update script.

#include <vector>

#include "console/core/UpdateFolders.hpp"
#include "console/ui/TPanel.hpp"

class QPushButton;
class QTableWidget;

namespace qh {

class TUpdateConfig : public TPanel {
  Q_OBJECT
 public:
  TUpdateConfig(Session& session, FrameHost& host, QWidget* parent = nullptr);

  void LoadConfig() override;
  void StatusUpdate() override;
  void UpdateProxy() override;
  int designHeight() const override { return 138; }

  // The folder rows as the grid shows them (an open cell editor committed first).
  std::vector<FolderRow> rows();

 public slots:
  void btnNeuClick();
  void btnLoeschenClick();
  void btnSpeichernClick();
  void btnUpdatenClick();

 private:
  void appendRow(const FolderRow& row);
  void save();

  QTableWidget* sgUpdate = nullptr;
  QPushButton* btnNeu = nullptr;
  QPushButton* btnLoeschen = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QPushButton* btnUpdaten = nullptr;
};

}  // namespace qh
