#include "console/core/Session.hpp"

#include <stdexcept>

#include "console/core/Paths.hpp"
#include "console/core/SafeFile.hpp"
#include "console/core/Share.hpp"
#include "console/core/Texts.hpp"

namespace qh {

namespace {
SaveOptions localOptions() {
  SaveOptions o;
  o.mode = SaveMode::Atomic;
  o.createMode = 0600;
  o.forceMode = true;
  return o;
}
}  // namespace

Session::Session(Root root, CommandRunner& runner, Dialogs& dialogs)
    : root_(std::move(root)), runner_(runner), dialogs_(dialogs) {
  try {
    localIni_ = std::make_unique<IniFile>(real(paths::kQuayhandIni), localOptions());
  } catch (const std::exception&) {
    // An unreadable Quayhand.ini starts the console with empty fields; the
    // next save replaces it.
    localIni_ = std::make_unique<IniFile>(IniFile::unread(real(paths::kQuayhandIni), localOptions()));
  }
}

bool Session::exists(std::string_view logical) const {
  return fileExists(real(logical));
}

void Session::saveLocalIni() {
  localIni_->save();
}

void Session::saveConfigIni() {
  if (configIni_) configIni_->save();
}

void Session::reloadConfigIni() {
  if (configIni_) configIni_ = std::make_unique<IniFile>(openShareIni(paths::kConfigIni));
}

void Session::MountShare() {
  IniFile& ini = LocalIni();
  std::string pwd =
      qhPwdBytes(ini.readString("CIFS", "Login"), ini.readString("CIFS", "Password"), ini.readString("CIFS", "Domain"));
  writeAtomic(real(paths::kQhPwd), pwd, 0600, true);
  Command cmd{paths::kDomount};
  cmd.arg(ini.readString("CIFS", "Server"))
      .arg(ini.readString("CIFS", "Freigabe"))
      .arg(mountPath(ini.readString("CIFS", "Pfad")));
  if (ini.readBool("CIFS", "v1")) cmd.arg(",vers=1.0");
  run(cmd);
}

bool Session::ShareMounted() {
  auto mounts = readFile(real(paths::kProcMounts));
  if (!mounts || !isMounted(*mounts)) return false;
  // Read first: an unreadable file leaves the last object in place.
  auto fresh = std::make_unique<IniFile>(openShareIni(paths::kConfigIni));
  configIni_ = std::move(fresh);
  return true;
}

void Session::WriteProxyIni(const std::string& path, bool useDeadProxy) {
  if (!exists(path) || !configIni_) return;
  try {
    IniFile f = openUpdaterIni(path);
    if (useDeadProxy) {
      f.writeString("Proxy", "Host", "localhost");
      f.writeString("Proxy", "Port", "8080");
      f.writeString("Proxy", "Login", "");
      f.writeString("Proxy", "Password", "");
    } else {
      // A value with a line break throws before f is saved.
      for (const char* key : {"Host", "Port", "Login", "Password"})
        f.writeString("Proxy", key, configIni_->readString("Proxy", key));
    }
    f.save();
  } catch (const std::exception&) {
    message(std::string(texts::kMsgSpeicherFehler) + path);
  }
}

void Session::guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    try {
      dialogs_.error(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      dialogs_.error("Unbekannter Fehler");
    } catch (...) {
    }
  }
}

IniFile Session::openShareIni(std::string_view logical) const {
  SaveOptions o;
  o.mode = SaveMode::InPlace;
  o.createMode = 0644;
  o.confineTo = real(paths::kConfigDir);
  return IniFile(real(logical), o);
}

IniFile Session::openUpdaterIni(std::string_view logical) const {
  SaveOptions o;
  o.mode = SaveMode::InPlace;
  o.createMode = 0600;
  std::string realPath = real(logical);
  std::string configDir = real(paths::kConfigDir);
  if (realPath.compare(0, configDir.size() + 1, configDir + "/") == 0) o.confineTo = configDir;
  return IniFile(realPath, o);
}

void Session::requireInsideShare(const std::string& realPath) const {
  if (!isWithin(real(paths::kConfigDir), realPath)) throw std::runtime_error(texts::kMsgAusserhalb + realPath);
}

void Session::ensureShareDir(std::string_view logical) const {
  std::string p = real(logical);
  requireInsideShare(p + "/x");
  makeDirs(p);
}

void Session::writeShareFile(std::string_view logical, std::string_view bytes) const {
  std::string p = real(logical);
  requireInsideShare(p);
  writeInPlace(p, bytes, 0644);
}

void Session::removeShareFile(std::string_view logical) const {
  std::string p = real(logical);
  requireInsideShare(p);
  removeFile(p);
}

}  // namespace qh
