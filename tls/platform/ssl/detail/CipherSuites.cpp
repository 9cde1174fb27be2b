#include "tls/platform/ssl/detail/CipherSuites.hpp"

namespace tls::platform::ssl::detail {

const CipherNames& cipherNames(SSL_CTX* context) {
  // A connection of a context already made lists them as a context of its own would, without
  // the cost of another context (one is a tenth of a short run).
  static const CipherNames names = [context] {
    CipherNames n;
    platform::detail::SslPtr ssl(SSL_new(context));
    if (ssl) {
      SSL_set_cipher_list(ssl.get(), "ALL:COMPLEMENTOFALL:@SECLEVEL=0");
      STACK_OF(SSL_CIPHER)* list = SSL_get_ciphers(ssl.get());
      for (int i = 0; list && i < sk_SSL_CIPHER_num(list); ++i) {
        const SSL_CIPHER* c = sk_SSL_CIPHER_value(list, i);
        const char* iana = SSL_CIPHER_standard_name(c);
        if (!iana) continue;
        n.all.emplace_back(iana);
        if (std::string(SSL_CIPHER_get_version(c)) == "TLSv1.3")
          n.tls13.insert(iana);
        else
          n.ianaToOpenSsl[iana] = SSL_CIPHER_get_name(c);
      }
    }
    ERR_clear_error();
    return n;
  }();
  return names;
}

std::string join(const std::vector<std::string>& items, char sep) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

std::vector<std::string> supportedSuitesOf(SSL* ssl) {
  std::vector<std::string> out;
  platform::detail::CipherStackPtr list(SSL_get1_supported_ciphers(ssl));
  for (int i = 0; list && i < sk_SSL_CIPHER_num(list.get()); ++i)
    if (const char* iana = SSL_CIPHER_standard_name(sk_SSL_CIPHER_value(list.get(), i))) out.emplace_back(iana);
  return out;
}

}  // namespace tls::platform::ssl::detail
