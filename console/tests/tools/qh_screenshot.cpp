// qh_screenshot <folder>: writes PNGs of the main window over a fixture root
// (share mounted, sample Config.ini, some services active): main.png, one
// PNG per page and one per opened accordion item, at design size and at 1920x1080
// (names ending in _1920x1080). Not a test; for looking.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include "console/core/Paths.hpp"
#include "console/core/Session.hpp"
#include "console/core/StatusLine.hpp"
#include "console/tests/fixtures/TestSupport.hpp"
#include "console/ui/Hauptfenster.hpp"
#include "console/ui/Translations.hpp"

namespace {

class NoResolver : public qh::HostResolver {
 public:
  bool resolves(const std::string&) override { return true; }
};

class FixedDisk : public qh::DiskStats {
 public:
  qh::DiskInfo stat() override { return {true, 52613349376ull, 105226698752ull}; }
};

bool save(QWidget& w, const QString& folder, const QString& name) {
  QApplication::processEvents();
  const QString path = folder + "/" + name + ".png";
  if (!w.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qh_screenshot <folder>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qh::loadGermanQtTexts(app);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  qh::test::TempRoot root;
  root.mountShare();
  root.write(qh::paths::kConfigIni, qh::test::readFixture("Config.ini"));
  root.write(qh::paths::kQuayhandIni,
             "[CIFS]\nServer=files.example.lan\nFreigabe=appliance\nLogin=operator\n"
             "Domain=FIRMA\nPassword=secret\nPfad=Quayhand\nv1=0\n");
  root.write(qh::paths::kWiredNetwork, qh::test::readFixture("wired_static.network"));
  root.write(qh::paths::kProcStat, qh::test::readFixture("proc_stat_1"));
  root.write(qh::paths::kProcMeminfo, qh::test::readFixture("meminfo_swap"));

  qh::test::Journal journal;
  qh::test::RecordingRunner runner(journal);
  runner.setDefault(1);
  runner.answer("/Quayhand/container_status.sh Varnok", 0);
  runner.answer("/Quayhand/container_status.sh Firebird", 0);
  runner.answer("systemctl is-active ssh >/dev/null", 0);
  qh::test::ScriptedDialogs dialogs(journal);
  dialogs.setLenient(true, false);
  qh::Session session(qh::Root(root.base()), runner, dialogs);
  NoResolver resolver;
  FixedDisk disk;

  qh::TServerSteuerung w(session, resolver, disk, "2025/06/24 11:42:27", qh::TServerSteuerung::Options{false});
  w.FormCreate();
  w.tmUpdateTimer();
  w.tmStatusTimer();
  w.show();

  // Design size, then full HD (the operator's screen, where the window is maximised).
  bool ok = true;
  for (const QSize size : {QSize(1025, 662), QSize(1920, 1080)}) {
    w.resize(size);
    const QString suffix = size.width() == 1025 ? QString() : QString("_%1x%2").arg(size.width()).arg(size.height());
    ok = save(w, folder, "main" + suffix) && ok;
    for (int i = 0; i < w.pageControl()->count(); ++i) {
      w.pageControl()->setCurrentIndex(i);
      ok = save(w, folder, w.pageControl()->widget(i)->objectName() + suffix) && ok;
    }
    w.pageControl()->setCurrentIndex(0);
    for (int i = 0; i < w.module()->count(); ++i) {
      w.module()->setCurrentIndex(i);
      ok = save(w, folder, QString("item%1").arg(i + 1) + suffix) && ok;
    }
  }
  return ok ? 0 : 1;
}
