#pragma once

// TServerSteuerung: the console's main window (form "ServerSteuerung").
// The constructor only builds the widgets; FormCreate() is the start-up and
// is called by main (and by tests) once the object exists.

#include <string>

#include <QMainWindow>
#include <QMap>
#include <QString>

#include "console/core/HostResolver.hpp"
#include "console/core/Session.hpp"
#include "console/core/StatusLine.hpp"
#include "console/ui/Accordion.hpp"
#include "console/ui/FrameHost.hpp"
#include "console/ui/TPanel.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace qh {

class TServerSteuerung : public QMainWindow, public FrameHost {
  Q_OBJECT
 public:
  struct Options {
    bool startTimers = true;  // tests call the two timer handlers themselves
  };

  TServerSteuerung(Session& session, HostResolver& resolver, DiskStats& disk, std::string buildStamp, Options options,
                   QWidget* parent = nullptr);
  TServerSteuerung(Session& session, HostResolver& resolver, DiskStats& disk, std::string buildStamp,
                   QWidget* parent = nullptr)
      : TServerSteuerung(session, resolver, disk, std::move(buildStamp), Options{}, parent) {}

  // Start-up: fields from Quayhand.ini, panels, mount, LoadServerInfo,
  // /Quayhand/Novalift.ini.
  void FormCreate();
  void AddFrame(TPanel* frame, const QString& caption);
  void LoadServerInfo();
  void ProxyAktivieren();

  // FrameHost
  void SetFrameState(TPanel* panel, const QString& title, bool active) override;
  TTLSProxy* tlsProxy() override;

  Accordion* module() const { return module_; }
  QTabWidget* pageControl() const { return PageControl1; }
  QString statusText() const;

  // Panels, in the order of creation.
  TPanel* mdFirebird = nullptr;
  TPanel* mdTLSProxy = nullptr;
  TPanel* mdVarnok = nullptr;
  TPanel* mdVarnokWeb = nullptr;
  TPanel* mdFilora = nullptr;
  TPanel* mdHttpApp = nullptr;
  TPanel* mdUpdate = nullptr;
  TPanel* mdAgent = nullptr;
  TPanel* mdShell = nullptr;

  // Previous processor counters of the status tick.
  qint64 LastIdle = 0;
  qint64 LastIO = 0;
  qint64 LastTotal = 0;

 public slots:
  void btVerbindenClick();
  void btnProxyAktivierenClick();
  void btnNetzwerkAktivierenClick();
  void btnRebootClick();
  void btnShutDownClick();
  void tmStatusTimer();
  void tmUpdateTimer();

 private:
  void buildPages();
  void createPanels();
  void readNetworkFile();
  void guarded(const std::function<void()>& body) { session_.guarded(body); }

  Session& session_;
  HostResolver& resolver_;
  DiskStats& disk_;
  std::string buildStamp_;

  QTabWidget* PageControl1 = nullptr;
  Accordion* module_ = nullptr;
  QStatusBar* stBar = nullptr;
  QLabel* stPanel_ = nullptr;
  QTimer* tmStatus = nullptr;
  QTimer* tmUpdate = nullptr;

  QLineEdit* edServer = nullptr;
  QLineEdit* edFreigabe = nullptr;
  QLineEdit* edBenutzer = nullptr;
  QLineEdit* edPasswort = nullptr;
  QLineEdit* edDomain = nullptr;
  QLineEdit* edPfad = nullptr;
  QCheckBox* chkV1 = nullptr;
  QPushButton* btVerbinden = nullptr;
  QLineEdit* edProxyHost = nullptr;
  QLineEdit* edProxyPort = nullptr;
  QLineEdit* edProxyBenutzer = nullptr;
  QLineEdit* edProxyPasswort = nullptr;
  QPushButton* btnProxyAktivieren = nullptr;
  QCheckBox* ckDHCP = nullptr;
  QLineEdit* edAdresse = nullptr;
  QLineEdit* edGateway = nullptr;
  QLineEdit* edDNS = nullptr;
  QPushButton* btnNetzwerkAktivieren = nullptr;
  QPushButton* btnReboot = nullptr;
  QPushButton* btnShutDown = nullptr;

  QMap<TPanel*, QWidget*> items_;  // panel -> its accordion item page
};

}  // namespace qh
