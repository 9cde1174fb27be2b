#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace updater::testsupport {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the program path (no PATH search)
  std::filesystem::path cwd;      // empty: the test's working directory
  // The whole environment of the child; nullopt: the test process's own, changed by `setEnv`
  // (a value of nullopt there removes the variable).
  std::optional<std::vector<std::string>> env;
  std::map<std::string, std::optional<std::string>> setEnv;
  std::chrono::milliseconds timeout{60000};
  std::string stdinData;  // written to the child's standard input, then closed
};

struct ProcessResult {
  int exitCode = -1;      // when the child exited normally
  int termSignal = 0;     // when a signal ended it
  bool timedOut = false;  // killed by RunProcess after the time-out
  std::string out, err;
  std::chrono::milliseconds elapsed{0};
  bool Exited(int code) const { return termSignal == 0 && !timedOut && exitCode == code; }
};

// posix_spawn with argv, cwd and env; collects stdout and stderr; on time-out kills its own child
// (by its pid) and reports timedOut. Throws std::runtime_error when the child cannot be started.
ProcessResult RunProcess(const ProcessOptions& options);

// Directory of the built programs (novalift.lx, helvar.lx), taken from the compile-time
// definition UPDATER_PROGRAM_DIR.
std::filesystem::path ProgramDir();

}  // namespace updater::testsupport
