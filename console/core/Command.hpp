#pragma once

// Command lines for /bin/sh -c. A Command keeps its words apart; render()
// quotes each one so that it stays one shell word whatever it holds.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct Command {
  // argv[0] is the logical program: an absolute path ("/Quayhand/domount.sh",
  // mapped through Root by the runner) or a bare name ("systemctl", "docker").
  std::vector<std::string> argv;
  // Appends " >/dev/null" (the state probes).
  bool discardStdout = false;
  // Indices (> 0) of arguments that are logical paths and are mapped through
  // Root like argv[0], e.g. the script that "lxterminal -e" runs.
  std::set<size_t> pathArgs;

  Command() = default;
  Command(std::initializer_list<std::string> words) : argv(words) {}
  Command& arg(std::string value) {
    argv.push_back(std::move(value));
    return *this;
  }
  Command& pathArg(std::string logical) {
    pathArgs.insert(argv.size());
    argv.push_back(std::move(logical));
    return *this;
  }
  Command& quiet() {
    discardStdout = true;
    return *this;
  }
};

// Bare when every character is in [A-Za-z0-9_%+,./:@=-] and the word is not
// empty; otherwise in single quotes with each ' written as '\''.
// Throws std::invalid_argument for a NUL byte.
std::string shellQuote(std::string_view word);
// Words joined by one blank (each quoted), plus " >/dev/null" when asked.
std::string render(const Command& cmd);

}  // namespace qh
