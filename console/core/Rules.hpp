#pragma once
// The TLS proxy's per-backend rule files: names, exact contents, and the check that
// keeps an operator's or the share's text from adding proxy configuration.

#include <string>

namespace qh {

inline constexpr const char* kRuleDir = "/Quayhand/config/TLSProxy/conf";

// Logical paths "…/Dom_" + name + ".txt" / ".conf".
std::string ruleTxtPath(const std::string& name);
std::string ruleConfPath(const std::string& name);

enum class DomainKind { Blank, Valid, Invalid };

struct DomainCheck {
  DomainKind kind;
  std::string domain;  // the text as typed, surrounding blanks included (Valid only)
};

// Blank after trimming deletes the rules. The trimmed text must consist of
// host-name characters (letters, digits, '.', '-') and may be surrounded by
// blanks only; anything else is refused, since the text lands inside a quoted
// string of the proxy's configuration.
DomainCheck checkDomain(const std::string& typed);

// One line: the domain as typed.
std::string ruleTxtBytes(const std::string& domain);
// Three lines sending requests for the host to container `name` on port 80;
// the host is matched in lower case.
std::string ruleConfBytes(const std::string& name, const std::string& domain);

}  // namespace qh
