#pragma once
// The connection options that every working command shares, and the capture they describe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kepto/command/CommandContext.hpp"
#include "kepto/model/CertificateHolder.hpp"
#include "tls/platform/core/SecretChars.hpp"

namespace nl::morvane::kepto::command {

class SharedProperties {
 public:
  explicit SharedProperties(const CommandContext& context) : context_(context) {}

  std::vector<std::string> urls;
  std::optional<std::int32_t> timeoutInMilliseconds;
  std::optional<std::string> proxyHost;
  std::optional<std::int32_t> proxyPort;
  std::optional<std::string> proxyUser;
  std::optional<tls::platform::core::SecretChars> proxyPassword;
  bool resolveRootCa = true;

  // A proxy only with a host that is not blank and a port (IllegalArgumentException for a port
  // outside 0-65535); credentials only with user and password both not blank; a time-out below 1
  // or absent means 1000 milliseconds.
  std::unique_ptr<CertificateClient> createClient() const;
  // The addresses in the order given, one per host and port (the first one kept); computed once.
  // IllegalArgumentException for an address that is not a valid URI.
  const std::vector<std::string>& getUrls();
  // Every address of getUrls captured once, one after another, with one client. The first capture
  // failure ends it; a time-out gives that address an empty list.
  model::CertificateHolder getCertificateHolder();

 private:
  const CommandContext& context_;
  std::optional<std::vector<std::string>> uniqueUrls_;
};

}  // namespace nl::morvane::kepto::command
