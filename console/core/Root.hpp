#pragma once

// Root: maps a logical absolute path ("/Quayhand/Quayhand.ini") to the real
// path below the console's root folder. The root is "/" in production; the
// environment variable QUAYHAND_ROOT moves it (tests, trial runs), and with
// it every fixed file and every script the command runner starts.

#include <string>
#include <string_view>

namespace qh {

class Root {
 public:
  explicit Root(std::string base = "/");
  // QUAYHAND_ROOT when set and not empty, else "/".
  static Root fromEnvironment();

  const std::string& base() const { return base_; }
  bool isSystemRoot() const { return base_ == "/"; }
  // Real path of a logical path; a relative path is taken relative to "/".
  std::string real(std::string_view logical) const;

 private:
  std::string base_;
};

}  // namespace qh
