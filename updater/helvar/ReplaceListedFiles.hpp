#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "updater/common/Clock.hpp"

namespace updater::helvar {

// What the replacement tool takes from outside; main fills it with the real things.
struct Env {
  // Every name (the list, the log, relative list lines) is taken relative to this folder; the
  // program uses its working directory.
  std::filesystem::path workDir = ".";
  const Clock* clock = nullptr;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Appends "<stamp>: (Helvar) <text>" and LF to Novalift.log (created when missing). Any failure
// is swallowed and gives false.
bool WriteLogLine(const Env& env, const std::string& text);

// Works through Novalift.lst: locks every listed target (20 rounds, 1000 ms apart), then puts
// each side file (target + ".tmp") in place of its target and deletes the list when nothing
// failed. Throws when the list cannot be read.
void ReplaceListedFiles(const Env& env);

// The whole program: when Novalift.lst exists, ReplaceListedFiles; an error that escapes it is
// logged as "Fehler: " + its message. Never throws.
void RunHelvar(const Env& env);

}  // namespace updater::helvar
