/*
 * Maps an exact upper-case type name to one of two codecs, built on the first call and shared from
 * then on.
 */
#include "tls/platform/security/detail/KeyStoreCodec.hpp"

#include "tls/platform/security/detail/JksCodec.hpp"
#include "tls/platform/security/detail/Pkcs12Codec.hpp"

namespace tls::platform::security::detail {

const KeyStoreCodec* KeyStoreCodec::forType(std::string_view upperType) {
  static const JksCodec jks;
  static const Pkcs12Codec pkcs12;
  if (upperType == jks.type()) return &jks;
  if (upperType == pkcs12.type()) return &pkcs12;
  return nullptr;
}

}  // namespace tls::platform::security::detail
