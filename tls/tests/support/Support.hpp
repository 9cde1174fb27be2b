#pragma once
// Helpers for the TLS library's tests: fixture certificates as platform values, running command
// line tools without a shell, scoped environment variables.
#include <optional>
#include <string>
#include <vector>

#include "testing/Pki.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::test {

tls::platform::x509::X509Certificate toPlatform(const fixtures::Cert& cert);
std::vector<tls::platform::x509::X509Certificate> toPlatform(const std::vector<fixtures::Cert>& certs);
// A fresh self-signed certificate with the given subject.
tls::platform::x509::X509Certificate selfSigned(const fixtures::Name& subject);

struct CommandResult {
  int status = -1;     // exit status, or -1 when the program could not run or was killed
  std::string output;  // standard output and standard error together
};
// Runs argv[0] (looked up in PATH) with the arguments; stdin from `input`.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = "");
// True when the program can be found in PATH.
bool haveProgram(const std::string& name);

// Sets (or with nullopt unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tls::test
