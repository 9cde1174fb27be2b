#include "console/core/Rules.hpp"

#include "console/core/Share.hpp"

namespace qh {

std::string ruleTxtPath(const std::string& name) {
  return std::string(kRuleDir) + "/Dom_" + name + ".txt";
}
std::string ruleConfPath(const std::string& name) {
  return std::string(kRuleDir) + "/Dom_" + name + ".conf";
}

DomainCheck checkDomain(const std::string& typed) {
  std::string d = trimmed(typed);
  if (d.empty()) return {DomainKind::Blank, {}};
  for (char c : d) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return {DomainKind::Invalid, {}};
  }
  // The files get the text as typed; around the name only plain blanks may
  // stand (they cannot leave the quoted string or start a line).
  for (char c : typed)
    if (static_cast<unsigned char>(c) < ' ') return {DomainKind::Invalid, {}};
  return {DomainKind::Valid, typed};
}

std::string ruleTxtBytes(const std::string& domain) {
  return domain + "\n";
}

std::string ruleConfBytes(const std::string& name, const std::string& domain) {
  std::string lower = domain;
  // ASCII only: the console runs under the operator's locale
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return "$HTTP[\"host\"] =~ \"" + lower +
         "\" {\n"
         "proxy.server += ( \"\" => (( \"host\" => \"" +
         name +
         "\", \"port\" => \"80\" )) )\n"
         "}\n";
}

}  // namespace qh
