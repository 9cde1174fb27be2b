#include "console/core/Command.hpp"

#include <stdexcept>

namespace qh {

namespace {
bool bareSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '%' ||
         c == '+' || c == ',' || c == '.' || c == '/' || c == ':' || c == '@' || c == '=' || c == '-';
}
}  // namespace

std::string shellQuote(std::string_view word) {
  if (word.find('\0') != std::string_view::npos) throw std::invalid_argument("NUL in a command argument");
  bool bare = !word.empty();
  for (char c : word)
    if (!bareSafe(c)) {
      bare = false;
      break;
    }
  if (bare) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string render(const Command& cmd) {
  std::string line;
  for (size_t i = 0; i < cmd.argv.size(); ++i) {
    if (i) line += ' ';
    line += shellQuote(cmd.argv[i]);
  }
  if (cmd.discardStdout) line += " >/dev/null";
  return line;
}

}  // namespace qh
