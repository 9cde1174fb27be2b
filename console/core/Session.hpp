#pragma once

// Session: the program-wide state and the shared unit operations that the
// main window and every panel use (one object, created in main, handed by
// reference to the window and the panels).
//
//   LocalIni()       /Quayhand/Quayhand.ini, read at construction, lives to the end.
//   ConfigIni()      /Quayhand/config/Config.ini, or nullptr while the share is
//                    not connected. ShareMounted() replaces the object, so never
//                    keep the pointer across a call that may run ShareMounted().
//   MountShare()     write qh.pwd from LocalIni and run the mount script.
//   ShareMounted()   mount test over /proc/mounts; on success re-reads ConfigIni.
//   WriteProxyIni()  write section Proxy of an existing updater settings file.
//   Confirm()        Yes/No question, caption "Quayhand"; true only for Yes.
//   message()        plain message box with OK.
//   guarded()        runs a handler body; an exception becomes an error box
//                    instead of ending the program. Every slot goes through it.
//
// Files on the share (below /Quayhand/config) are opened with openShareIni()
// and written with writeShareFile(): in place, and refused when a symbolic
// link would lead the write outside the share folder.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/core/CommandRunner.hpp"
#include "console/core/Dialogs.hpp"
#include "console/core/IniFile.hpp"
#include "console/core/Root.hpp"

namespace qh {

class Session {
 public:
  Session(Root root, CommandRunner& runner, Dialogs& dialogs);

  std::string real(std::string_view logical) const { return root_.real(logical); }
  bool exists(std::string_view logical) const;
  // Runs one command; returns the wait status (0 = success).
  int run(const Command& cmd) { return runner_.run(cmd); }

  IniFile& LocalIni() { return *localIni_; }
  IniFile* ConfigIni() { return configIni_.get(); }
  // Saves Quayhand.ini (atomically, mode 0600).
  void saveLocalIni();
  // Saves Config.ini when connected; does nothing otherwise.
  void saveConfigIni();
  // Re-reads Config.ini from disk when connected (drops unsaved edits).
  void reloadConfigIni();

  void MountShare();
  bool ShareMounted();
  // Path is logical (e.g. "/Quayhand/Novalift.ini"). Does nothing unless the
  // file and ConfigIni exist. A failure shows "Fehler beim Speichern der
  // Konfiguration in " + Path and goes no further.
  void WriteProxyIni(const std::string& path, bool useDeadProxy);
  bool Confirm(const std::string& message) { return dialogs_.confirm(message); }
  void message(const std::string& text) { dialogs_.message(text); }
  void guarded(const std::function<void()>& body);

  // Ini file below /Quayhand/config (missing file = empty object), saved in
  // place; save() throws when the path leads outside the share folder.
  IniFile openShareIni(std::string_view logical) const;
  // An updater settings file (Novalift.ini): in place, created with mode 0600;
  // confined to the share folder when it lies below it.
  IniFile openUpdaterIni(std::string_view logical) const;
  // Folder below /Quayhand/config, created with its parents when missing.
  void ensureShareDir(std::string_view logical) const;
  void writeShareFile(std::string_view logical, std::string_view bytes) const;
  // A missing file is no error.
  void removeShareFile(std::string_view logical) const;

 private:
  void requireInsideShare(const std::string& realPath) const;

  Root root_;
  CommandRunner& runner_;
  Dialogs& dialogs_;
  std::unique_ptr<IniFile> localIni_;
  std::unique_ptr<IniFile> configIni_;
};

}  // namespace qh
