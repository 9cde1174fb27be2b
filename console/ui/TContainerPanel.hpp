#pragma once

// TContainerPanel: the pattern all six container panels share (start, stop,
// state probe, functions menu or log button, data menu, UpdateProxy). What
// differs between them is the ContainerInfo; TVarnok, TVarnokWEB and THttpApp
// add their own controls below the button row.

#include <string>
#include <utility>
#include <vector>

#include "console/core/ContainerInfo.hpp"
#include "console/ui/TPanel.hpp"

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace qh {

class TContainerPanel : public TPanel {
  Q_OBJECT
 public:
  TContainerPanel(ContainerKind kind, Session& session, FrameHost& host, QWidget* parent = nullptr);

  const ContainerInfo& table() const { return table_; }

  void LoadConfig() override;
  void StatusUpdate() override;
  void UpdateProxy() override;
  int designHeight() const override { return table_.height; }

 public slots:
  void bStartenClick();
  void bBeendenClick();
  void bFunktionenClick();
  void bDatenClick();
  void mBackupClick() { runMenuItem(MenuItem::Backup); }
  void mRestoreClick() { runMenuItem(MenuItem::Restore); }
  void mUpdateClick() { runMenuItem(MenuItem::Update); }
  void mBgJobClick() { runMenuItem(MenuItem::BgJob); }
  void mRestartClick() { runMenuItem(MenuItem::Restart); }
  void mProtokollClick() { runMenuItem(MenuItem::Protokoll); }
  void bProtokollClick() { runMenuItem(MenuItem::Protokoll); }
  void mDataSichernClick();
  void mDataRestoreClick();
  void mDataRemoveClick();

 protected:
  // Extra keys the start records in the container's section after Aktiv
  // (THttpApp: Anwendung, Server, Mandant), in writing order.
  virtual std::vector<std::pair<std::string, std::string>> startSettings() { return {}; }
  // Runs a settings handler body only when the share is connected (after a fresh
  // mount test); shows nothing otherwise.
  void withShare(const std::function<void(IniFile&)>& body);
  QString title() const;

  QVBoxLayout* column_ = nullptr;  // subclasses add their controls here
  QHBoxLayout* buttonRow_ = nullptr;

  QPushButton* bStarten = nullptr;
  QPushButton* bBeenden = nullptr;
  QPushButton* bFunktionen = nullptr;
  QPushButton* bDaten = nullptr;
  QPushButton* bBeenden1 = nullptr;  // "Protokoll" on panels without a functions menu
  QMenu* fktMenu = nullptr;
  QMenu* dtMenu = nullptr;

 private:
  void runMenuItem(MenuItem item);
  void addMenuItem(MenuItem item);

  const ContainerInfo& table_;
};

}  // namespace qh
