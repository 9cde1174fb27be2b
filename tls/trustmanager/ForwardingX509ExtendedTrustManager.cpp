#include "tls/trustmanager/ForwardingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using Side = ForwardingX509ExtendedTrustManager::Side;
using Peer = ForwardingX509ExtendedTrustManager::Peer;

void ForwardingX509ExtendedTrustManager::TrustCheck::applyTo(X509ExtendedTrustManager& trustManager) const {
  const bool client = side == Side::CLIENT;
  switch (peer) {
    case Peer::NONE:
      client ? trustManager.checkClientTrusted(chain, authType) : trustManager.checkServerTrusted(chain, authType);
      return;
    case Peer::SOCKET:
      client ? trustManager.checkClientTrusted(chain, authType, socket)
             : trustManager.checkServerTrusted(chain, authType, socket);
      return;
    case Peer::ENGINE:
      client ? trustManager.checkClientTrusted(chain, authType, engine)
             : trustManager.checkServerTrusted(chain, authType, engine);
      return;
  }
}

void ForwardingX509ExtendedTrustManager::TrustCheck::applyTo(X509TrustManager& trustManager) const {
  side == Side::CLIENT ? trustManager.checkClientTrusted(chain, authType)
                       : trustManager.checkServerTrusted(chain, authType);
}

void ForwardingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType) {
  check({Side::CLIENT, Peer::NONE, chain, authType, nullptr, nullptr});
}

void ForwardingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType) {
  check({Side::SERVER, Peer::NONE, chain, authType, nullptr, nullptr});
}

void ForwardingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                            Socket* socket) {
  check({Side::CLIENT, Peer::SOCKET, chain, authType, socket, nullptr});
}

void ForwardingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                            SSLEngine* engine) {
  check({Side::CLIENT, Peer::ENGINE, chain, authType, nullptr, engine});
}

void ForwardingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                            Socket* socket) {
  check({Side::SERVER, Peer::SOCKET, chain, authType, socket, nullptr});
}

void ForwardingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                            SSLEngine* engine) {
  check({Side::SERVER, Peer::ENGINE, chain, authType, nullptr, engine});
}

}  // namespace nl::morvane::ssl::trustmanager
