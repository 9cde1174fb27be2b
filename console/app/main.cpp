// Quayhand: the appliance's operator console.
#include <QApplication>
#include <QScreen>

#include "console/core/CommandRunner.hpp"
#include "console/core/HostResolver.hpp"
#include "console/core/Session.hpp"
#include "console/core/StatusLine.hpp"
#include "console/ui/Hauptfenster.hpp"
#include "console/ui/QtDialogs.hpp"
#include "console/ui/Translations.hpp"

const char* quayhandBuildStamp();

int main(int argc, char** argv) {
  // Session before the window, like the unit initialisation it stands for.
  qh::Root root = qh::Root::fromEnvironment();
  qh::PosixCommandRunner runner(root);
  qh::QtDialogs dialogs;
  qh::Session session(root, runner, dialogs);

  QApplication app(argc, argv);
  qh::loadGermanQtTexts(app);
  qh::SystemHostResolver resolver;
  qh::CwdDiskStats disk;
  qh::TServerSteuerung window(session, resolver, disk, quayhandBuildStamp());
  dialogs.setParent(&window);
  window.FormCreate();
  // Maximising is the window manager's job; covering the screen first keeps the console
  // full screen also on a desktop whose manager ignores the request for a frameless window.
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  return app.exec();
}
