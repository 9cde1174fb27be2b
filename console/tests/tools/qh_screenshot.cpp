// qh_screenshot <folder>: writes PNGs of the main window over a fixture root
// (share mounted, sample Config.ini, some services active): main.png, one
// PNG per page and one per opened accordion item. Not a test; for looking.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QToolBox>

#include "console/core/Paths.hpp"
#include "console/core/Session.hpp"
#include "console/core/StatusLine.hpp"
#include "console/tests/fixtures/TestSupport.hpp"
#include "console/ui/Hauptfenster.hpp"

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
  w.resize(1025, 662);
  w.show();

  bool ok = save(w, folder, "main");
  for (int i = 0; i < w.pageControl()->count(); ++i) {
    w.pageControl()->setCurrentIndex(i);
    ok = save(w, folder, w.pageControl()->widget(i)->objectName()) && ok;
  }
  w.pageControl()->setCurrentIndex(0);
  for (int i = 0; i < w.module()->count(); ++i) {
    w.module()->setCurrentIndex(i);
    ok = save(w, folder, QString("item%1").arg(i + 1)) && ok;
  }
  return ok ? 0 : 1;
}
