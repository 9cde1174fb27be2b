#pragma once

// CommandRunner: every outside action of the console is one Command run
// synchronously through /bin/sh -c on the calling (window) thread. The
// result is the wait status; only 0 (normal exit with status 0) means
// success or "active".

#include <map>
#include <string>

#include "console/core/Command.hpp"
#include "console/core/Root.hpp"

namespace qh {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Wait status of the command; 0 = success.
  virtual int run(const Command& cmd) = 0;
};

// Runs commands the way system() does: fork, /bin/sh -c line, wait, with
// SIGINT and SIGQUIT ignored in the caller meanwhile. Logical absolute paths
// (argv[0] and Command::pathArgs) are mapped through Root; bare names through
// `programs` (missing entry = the name itself).
class PosixCommandRunner : public CommandRunner {
 public:
  explicit PosixCommandRunner(Root root, std::map<std::string, std::string> programs = {}, bool confineToRoot = false);
  int run(const Command& cmd) override;
  // The line handed to /bin/sh (after mapping). Throws std::invalid_argument
  // when confined and a program would resolve outside the root.
  std::string shellLine(const Command& cmd) const;

 private:
  Root root_;
  std::map<std::string, std::string> programs_;
  bool confine_;
};

}  // namespace qh
