#pragma once
// Runs the built kepto program as a user would: its own working directory, no controlling
// terminal (or a pseudo terminal for the prompt test), standard input from the test.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace nl::morvane::kepto::test {

struct KeptoResult {
  int status = -1;  // exit status; 128 + n when killed by signal n
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
};

struct KeptoRunOptions {
  std::filesystem::path workingDirectory;
  std::string input;                               // standard input (a pipe, closed after it)
  std::map<std::string, std::string> environment;  // set on top of the test's own
};

// The program under test (build/bin/kepto).
std::filesystem::path keptoProgram();
// Kills the program (by its pid) after 20 seconds.
KeptoResult runKepto(const std::vector<std::string>& args, const KeptoRunOptions& options);

// A program from PATH with its output (standard output and error together) and exit status.
KeptoResult runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory = {},
                    const std::map<std::string, std::string>& environment = {});

}  // namespace nl::morvane::kepto::test
