/*
 * Puts an optional predicate in front of the delegate's trust decision. Each of the six checks
 * packs its delegate call into a lambda and hands it, with the same arguments, to checkTrusted,
 * which asks the predicate first and runs the lambda if that did not settle the matter. The
 * accepted issuers bypass the predicate and depend on the concealment flag alone.
 */
#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using Base = DelegatingX509ExtendedTrustManager;

EnhanceableX509ExtendedTrustManager::EnhanceableX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager, TrustManagerParametersPredicate predicate,
    bool conceal)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)),
      trustManagerParametersPredicate(std::move(predicate)),
      shouldConcealTrustedCertificates(conceal) {}

// Returning normally means trusted. An exception from the predicate or from forward goes through
// to the caller unchanged.
void EnhanceableX509ExtendedTrustManager::checkTrusted(const TrustManagerRunnable& forward, const Chain& chain,
                                                       const std::string& authType, Socket* socket,
                                                       SSLEngine* engine) const {
  // Overloads without a connection object pass null for both socket and engine, and the others
  // fill in one of them, so a predicate must cope with either being null.
  model::TrustManagerParameters parameters(chain, authType, socket, engine);
  // The emptiness test comes first because calling an empty std::function throws
  // std::bad_function_call. A true result ends the check here, and the delegate is not consulted.
  if (trustManagerParametersPredicate && trustManagerParametersPredicate(parameters)) return;
  forward();
}

void EnhanceableX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType) {
  // The Base qualifier makes this a non-virtual call; without it the lambda would re-enter this
  // override and recurse without end.
  checkTrusted([&] { Base::checkClientTrusted(chain, authType); }, chain, authType, nullptr, nullptr);
}

void EnhanceableX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType) {
  checkTrusted([&] { Base::checkServerTrusted(chain, authType); }, chain, authType, nullptr, nullptr);
}

std::vector<X509Certificate> EnhanceableX509ExtendedTrustManager::getAcceptedIssuers() const {
  // Affects just the reported list; the checks take no notice of this flag.
  if (shouldConcealTrustedCertificates) return {};
  return Base::getAcceptedIssuers();
}

void EnhanceableX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                             Socket* socket) {
  checkTrusted([&] { Base::checkClientTrusted(chain, authType, socket); }, chain, authType, socket, nullptr);
}

void EnhanceableX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                             SSLEngine* engine) {
  checkTrusted([&] { Base::checkClientTrusted(chain, authType, engine); }, chain, authType, nullptr, engine);
}

void EnhanceableX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                             Socket* socket) {
  checkTrusted([&] { Base::checkServerTrusted(chain, authType, socket); }, chain, authType, socket, nullptr);
}

void EnhanceableX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                             SSLEngine* engine) {
  checkTrusted([&] { Base::checkServerTrusted(chain, authType, engine); }, chain, authType, nullptr, engine);
}

}  // namespace nl::morvane::ssl::trustmanager
