#include "tls/util/SSLParametersUtils.hpp"

#include <algorithm>
#include <optional>

namespace nl::morvane::ssl::util {

namespace {

using Names = std::optional<std::vector<std::string>>;

Names presentOrAlternative(const Names& base, const Names& alternative) {
  return base && !base->empty() ? base : alternative;
}

Names withoutExcluded(const Names& values, const Names& alternative, const std::vector<std::string>& excluded) {
  if (excluded.empty()) return values;
  std::vector<std::string> kept;
  if (values)
    std::copy_if(values->begin(), values->end(), std::back_inserter(kept), [&](const std::string& value) {
      return std::find(excluded.begin(), excluded.end(), value) == excluded.end();
    });
  return kept.empty() ? alternative : Names(std::move(kept));
}

}  // namespace

SSLParametersUtils::SSLParameters SSLParametersUtils::copy(const SSLParameters& source) {
  SSLParameters target;
  target.setCipherSuites(source.getCipherSuites());
  target.setProtocols(source.getProtocols());
  if (source.getNeedClientAuth())
    target.setNeedClientAuth(true);
  else
    target.setWantClientAuth(source.getWantClientAuth());
  return target;
}

SSLParametersUtils::SSLParameters SSLParametersUtils::merge(const SSLParameters& baseSslParameters,
                                                            const SSLParameters& alternativeSslParameters,
                                                            const std::vector<std::string>& excludedCiphers,
                                                            const std::vector<std::string>& excludedProtocols) {
  const Names& alternativeCiphers = alternativeSslParameters.getCipherSuites();
  const Names& alternativeProtocols = alternativeSslParameters.getProtocols();
  Names ciphers = presentOrAlternative(baseSslParameters.getCipherSuites(), alternativeCiphers);
  Names protocols = presentOrAlternative(baseSslParameters.getProtocols(), alternativeProtocols);
  ciphers = withoutExcluded(ciphers, alternativeCiphers, excludedCiphers);
  protocols = withoutExcluded(protocols, alternativeProtocols, excludedProtocols);

  bool needClientAuth = baseSslParameters.getNeedClientAuth() || alternativeSslParameters.getNeedClientAuth();
  bool wantClientAuth =
      !needClientAuth && (baseSslParameters.getWantClientAuth() || alternativeSslParameters.getWantClientAuth());

  SSLParameters merged;
  merged.setCipherSuites(std::move(ciphers));
  merged.setProtocols(std::move(protocols));
  if (needClientAuth)
    merged.setNeedClientAuth(true);
  else
    merged.setWantClientAuth(wantClientAuth);
  return merged;
}

}  // namespace nl::morvane::ssl::util
