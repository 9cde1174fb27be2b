#pragma once
// A client of the tests' own behind the commands' client factory: chains per address, failures on
// chosen addresses, and a record of what was asked; the context and chain the unit tests start from.
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kepto/command/CommandContext.hpp"
#include "testing/Pki.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::kepto::test {

using tls::platform::x509::X509Certificate;

inline X509Certificate toPlatform(const fixtures::Cert& cert) {
  return X509Certificate::fromDer(cert.der());
}
inline std::vector<X509Certificate> toPlatform(const std::vector<fixtures::Cert>& certs) {
  std::vector<X509Certificate> out;
  for (const auto& cert : certs) out.push_back(toPlatform(cert));
  return out;
}

struct FakeNetwork {
  std::map<std::string, std::vector<X509Certificate>> chains;  // address -> chain; others give none
  std::set<std::string> failing;                               // addresses whose capture fails
  std::vector<std::string> calls;
  std::vector<command::ClientSettings> clients;

  command::ClientFactory factory() {
    return [this](const command::ClientSettings& settings) {
      clients.push_back(settings);
      return std::make_unique<Client>(*this);
    };
  }

 private:
  struct Client : command::CertificateClient {
    explicit Client(FakeNetwork& network) : network_(network) {}
    std::vector<X509Certificate> get(const std::string& url) override {
      network_.calls.push_back(url);
      if (network_.failing.count(url)) {
        throw ssl::exception::GenericIOException(
            "Failed getting certificate from: [" + url + "]",
            std::make_exception_ptr(tls::platform::ConnectException("Connection refused")));
      }
      auto found = network_.chains.find(url);
      return found == network_.chains.end() ? std::vector<X509Certificate>{} : found->second;
    }
    FakeNetwork& network_;
  };
};

// Streams for a command context.
struct Streams {
  std::ostringstream out;
  std::ostringstream err;
};

// A command context over a fake network, writing into strings.
struct CommandSetup {
  FakeNetwork network;
  Streams streams;
  command::CommandContext context{streams.out, streams.err, network.factory()};
};

// The fixtures' chain as the commands see it: a leaf for "localhost", its intermediate and root.
struct TestChain {
  fixtures::Pki pki;
  X509Certificate leaf = toPlatform(pki.leaf("localhost"));
  X509Certificate intermediate = toPlatform(pki.intermediate());
  X509Certificate root = toPlatform(pki.root());
};

}  // namespace nl::morvane::kepto::test
