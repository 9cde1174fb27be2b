#pragma once
// The program: -D settings, the command line, the run of one command and its exit status.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kepto/cli/CommandLine.hpp"
#include "kepto/command/CommandContext.hpp"

namespace nl::morvane::kepto {

struct AppIo {
  std::ostream& out;
  std::ostream& err;
  cli::SecretReader readSecret;
  command::ClientFactory clientFactory;
};

class App {
 public:
  static constexpr int kSuccess = 0;
  static constexpr int kCommandFailed = 1;
  static constexpr int kUsageError = 2;

  // Exit status: 0 when the command ran to its end (time-outs and empty captures included), 1
  // when it failed (the failure and its causes on the error stream), 2 when the command line was
  // rejected (the error and the usage of the command concerned on the error stream).
  static int run(std::vector<std::string> args, const AppIo& io);

  // Removes every "-Dkey=value" (key not empty) from the arguments and returns them as settings.
  static std::map<std::string, std::string> takeSystemProperties(std::vector<std::string>& args);
};

}  // namespace nl::morvane::kepto
