/*
 * Translates between a PKCS#12 file and key store entries using OpenSSL. Loading checks the MAC if
 * there is one, unpacks every safe into one flat list of bags, and sorts that list in two passes:
 * keys first, then certificates, which are attached to a key, made trusted entries or kept aside.
 * Storing reverses this, with certificates in an encrypted safe, other bags in a plain one, and a
 * MAC over the result. Key bags are carried as DER and never decrypted.
 */
#include "tls/platform/security/detail/Pkcs12Codec.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/security/KeyStoreAlias.hpp"

namespace tls::platform::security::detail {

namespace {

using Bytes = KeyStoreCodec::Bytes;
using BagStack = STACK_OF(PKCS12_SAFEBAG);
using platform::detail::takeError;

// Marks a certificate bag as a trusted-certificate entry for the platform's PKCS#12 readers.
constexpr const char* kTrustedKeyUsageOid = "2.16.840.1.113894.746875.1.1";
constexpr int kPbeIterations = 10000;

KeyStore::Date now() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

Bytes derOfBag(const PKCS12_SAFEBAG* bag) {
  // The first call only measures. The second writes and advances the pointer it is given, hence
  // the separate p.
  int n = i2d_PKCS12_SAFEBAG(const_cast<PKCS12_SAFEBAG*>(bag), nullptr);
  if (n <= 0) throw KeyStoreException("cannot encode a PKCS#12 bag: " + takeError());
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PKCS12_SAFEBAG(const_cast<PKCS12_SAFEBAG*>(bag), &p);
  return out;
}

platform::detail::SafeBagPtr bagOfDer(const Bytes& der) {
  const unsigned char* p = der.data();
  platform::detail::SafeBagPtr bag(d2i_PKCS12_SAFEBAG(nullptr, &p, static_cast<long>(der.size())));
  if (!bag) throw KeyStoreException("cannot decode a kept PKCS#12 bag: " + takeError());
  return bag;
}

std::optional<std::string> friendlyNameOf(PKCS12_SAFEBAG* bag) {
  platform::detail::OpenSslMemPtr<char> name(PKCS12_get_friendlyname(bag));
  if (!name) return std::nullopt;
  return std::string(name.get());
}

std::optional<Bytes> localKeyIdOf(const PKCS12_SAFEBAG* bag) {
  // The attribute is borrowed from the bag, so its bytes are copied out. An attribute of another
  // type counts as no id.
  const ASN1_TYPE* t = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if (!t || t->type != V_ASN1_OCTET_STRING) return std::nullopt;
  const ASN1_OCTET_STRING* s = t->value.octet_string;
  return Bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
}

bool isKeyBag(const PKCS12_SAFEBAG* bag) {
  int nid = PKCS12_SAFEBAG_get_nid(bag);
  return nid == NID_pkcs8ShroudedKeyBag || nid == NID_keyBag;
}

bool hasTrustedAttribute(const PKCS12_SAFEBAG* bag) {
  // Only the presence of the attribute counts; its value is not looked at.
  platform::detail::Asn1ObjectPtr oid(OBJ_txt2obj(kTrustedKeyUsageOid, 1));
  if (!oid) return false;
  if (const STACK_OF(X509_ATTRIBUTE)* attrs = PKCS12_SAFEBAG_get0_attrs(bag))
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i)
      if (OBJ_cmp(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attrs, i)), oid.get()) == 0) return true;
  return false;
}

// Old files encrypt their certificates with RC2-40, which only the legacy provider offers. It is
// loaded into a private library context, used for reading only.
platform::detail::SafeBagStackPtr decryptLegacy(PKCS7* p7, const core::SecretChars& password) {
  platform::detail::LibCtxPtr ctx(OSSL_LIB_CTX_new());
  if (!ctx) return nullptr;
  // Declared after the context: the providers are unloaded before it is freed.
  platform::detail::ProviderPtr def(OSSL_PROVIDER_load(ctx.get(), "default"));
  platform::detail::ProviderPtr legacy(OSSL_PROVIDER_load(ctx.get(), "legacy"));
  // Null covers a missing provider as well as a safe without encrypted content; the caller then
  // reports the safe as unreadable.
  if (!def || !legacy || !p7->d.encrypted || !p7->d.encrypted->enc_data) return nullptr;
  PKCS7_ENC_CONTENT* enc = p7->d.encrypted->enc_data;
  return platform::detail::SafeBagStackPtr(static_cast<BagStack*>(PKCS12_item_decrypt_d2i_ex(
      enc->algorithm, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), password.c_str(), -1, enc->enc_data, 1, ctx.get(), nullptr)));
}

}  // namespace

KeyStoreContents Pkcs12Codec::load(const Bytes& data, const core::SecretChars& password) const {
  // OpenSSL's error queue is per thread, so leftovers from earlier calls are dropped before
  // takeError can report them.
  ERR_clear_error();
  const unsigned char* p = data.data();
  platform::detail::Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  // The decoder stops after one structure; p must have reached the end, so trailing bytes are
  // refused.
  if (!p12 || p != data.data() + data.size()) {
    ERR_clear_error();
    throw IOException("Invalid keystore format");
  }
  if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), password.c_str(), -1) != 1) {
    ERR_clear_error();
    throw IOException("keystore password was incorrect");
  }
  platform::detail::Pkcs7StackPtr safes(PKCS12_unpack_authsafes(p12.get()));
  if (!safes) throw IOException("Invalid keystore format: " + takeError());

  // These are borrowed pointers into the stacks held by owners, which therefore has to live until
  // both passes are done.
  std::vector<PKCS12_SAFEBAG*> all;
  std::vector<platform::detail::SafeBagStackPtr> owners;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    platform::detail::SafeBagStackPtr bags;
    int nid = OBJ_obj2nid(safe->type);
    if (nid == NID_pkcs7_data) {
      bags.reset(PKCS12_unpack_p7data(safe));
    } else if (nid == NID_pkcs7_encrypted) {
      // The default providers are tried first, and the legacy route only after they fail. The
      // error of the first attempt is cleared so that it does not mask the second.
      bags.reset(PKCS12_unpack_p7encdata(safe, password.c_str(), -1));
      if (!bags) {
        ERR_clear_error();
        bags = decryptLegacy(safe, password);
      }
    }
    // A safe that is neither plain nor password-encrypted data also ends here, because bags stays
    // null.
    if (!bags) throw IOException("cannot read a PKCS#12 safe: " + takeError("unsupported content"));
    for (int k = 0; k < sk_PKCS12_SAFEBAG_num(bags.get()); ++k) all.push_back(sk_PKCS12_SAFEBAG_value(bags.get(), k));
    owners.push_back(std::move(bags));
  }
  ERR_clear_error();

  bool hasKeys = std::any_of(all.begin(), all.end(), isKeyBag);
  KeyStoreContents content;
  // Holds indexes, not pointers, because adding entries can reallocate the vector. If two keys
  // share an id, the later one receives the certificates.
  std::map<Bytes, std::size_t> keyEntryById;
  // Keys need a pass of their own, as a certificate may come before its key in the file. Key
  // entries thus precede trusted ones, whatever the file order.
  for (PKCS12_SAFEBAG* bag : all) {
    if (isKeyBag(bag)) {
      KeyStore::Entry e;
      e.kind = KeyStore::Entry::Kind::PrivateKey;
      auto id = localKeyIdOf(bag);
      // The name falls back to the key id in hex, then to a number: a nameless first key without
      // an id becomes "key-0".
      e.alias =
          friendlyNameOf(bag).value_or(id ? core::hexEncode(*id) : "key-" + std::to_string(content.entries.size()));
      // No date is taken from the file, so entries carry the time of loading.
      e.date = now();
      e.opaqueBags.push_back(derOfBag(bag));
      if (id) keyEntryById[*id] = content.entries.size();
      content.entries.push_back(std::move(e));
    }
  }
  for (PKCS12_SAFEBAG* bag : all) {
    if (isKeyBag(bag)) continue;
    // Bags that are neither keys nor X.509 certificates are not interpreted, only saved for store.
    if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag || PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) {
      content.kept.push_back(derOfBag(bag));
      continue;
    }
    platform::detail::X509Ptr x(PKCS12_SAFEBAG_get1_cert(bag));
    if (!x) throw CertificateException("cannot decode a certificate of the store: " + takeError());
    auto cert = x509::X509Certificate::fromNative(x.get());
    auto id = localKeyIdOf(bag);
    if (id && keyEntryById.count(*id)) {
      auto& e = content.entries[keyEntryById[*id]];
      // The certificate sharing the key's id goes to the front, where getCertificate looks for it.
      // Its bag is saved after the key's, so store writes both back.
      e.chain.insert(e.chain.begin(), cert);
      e.opaqueBags.push_back(derOfBag(bag));
    } else if (hasTrustedAttribute(bag) || (!id && !hasKeys)) {
      KeyStore::Entry e;
      // A name from the file is used as it stands; only derived aliases are made unique, and by
      // exact comparison.
      if (auto name = friendlyNameOf(bag)) {
        e.alias = *name;
      } else {
        // No name in the file: the alias the library would derive from the subject, made unique.
        e.alias = KeyStoreAlias::firstFree(cert, [&](const std::string& a) {
          return std::any_of(content.entries.begin(), content.entries.end(),
                             [&](const auto& o) { return o.alias == a; });
        });
      }
      e.chain.push_back(cert);
      e.date = now();
      content.entries.push_back(std::move(e));
    } else {
      content.kept.push_back(derOfBag(bag));  // CA certificates of a key's chain
    }
  }
  return content;
}

Bytes Pkcs12Codec::store(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& kept,
                         const core::SecretChars& password) const {
  ERR_clear_error();
  platform::detail::SafeBagStackPtr certBags(sk_PKCS12_SAFEBAG_new_null());
  platform::detail::SafeBagStackPtr plainBags(sk_PKCS12_SAFEBAG_new_null());
  if (!certBags || !plainBags) throw KeyStoreException("out of memory");
  // PKCS12_add_cert wants the address of a stack pointer. As the stack already exists, it appends
  // in place and certBags stays the owner.
  BagStack* certs = certBags.get();
  // Bags kept from a loaded file go back unchanged: certificates with the encrypted ones.
  auto addKeptBag = [&](const Bytes& der) {
    auto bag = bagOfDer(der);
    BagStack* target = PKCS12_SAFEBAG_get_nid(bag.get()) == NID_certBag ? certBags.get() : plainBags.get();
    // The bag is released only after the push succeeds; if it fails, the smart pointer still frees
    // it.
    if (sk_PKCS12_SAFEBAG_push(target, bag.get()) <= 0) throw KeyStoreException("out of memory");
    bag.release();  // now owned by the stack
  };
  for (const auto& e : entries) {
    if (e.kind == KeyStore::Entry::Kind::TrustedCertificate) {
      PKCS12_SAFEBAG* bag = PKCS12_add_cert(&certs, e.chain.at(0).native());  // owned by the stack
      // The trusted attribute lets load recognize the entry again even when the file also holds
      // keys. Without it, the certificate would land in kept.
      if (!bag || PKCS12_add_friendlyname_utf8(bag, e.alias.c_str(), -1) != 1 ||
          PKCS12_add1_attr_by_txt(bag, kTrustedKeyUsageOid, V_ASN1_OBJECT,
                                  reinterpret_cast<const unsigned char*>(OBJ_nid2obj(NID_anyExtendedKeyUsage)),
                                  -1) != 1)
        throw KeyStoreException("cannot add a certificate to the store: " + takeError());
    } else {
      for (const auto& der : e.opaqueBags) addKeptBag(der);
    }
  }
  for (const auto& der : kept) addKeptBag(der);
  platform::detail::Pkcs7StackPtr safes(sk_PKCS7_new_null());
  if (!safes) throw KeyStoreException("out of memory");
  STACK_OF(PKCS7)* rawSafes = safes.get();  // PKCS12_add_safe appends to it in place
  // Each safe is added only if it has bags, so an empty store gets none.
  if (sk_PKCS12_SAFEBAG_num(certBags.get()) > 0 &&
      PKCS12_add_safe(&rawSafes, certBags.get(), NID_aes_256_cbc, kPbeIterations, password.c_str()) != 1)
    throw KeyStoreException("cannot encrypt the certificates: " + takeError());
  // With -1 the safe is packed as plain data, and shrouded key bags keep the encryption they were
  // read with.
  if (sk_PKCS12_SAFEBAG_num(plainBags.get()) > 0 &&
      PKCS12_add_safe(&rawSafes, plainBags.get(), -1, kPbeIterations, password.c_str()) != 1)
    throw KeyStoreException("cannot pack the key bags: " + takeError());
  // Zero selects the default content type, plain data.
  platform::detail::Pkcs12Ptr p12(PKCS12_add_safes(rawSafes, 0));
  if (!p12) throw KeyStoreException("cannot build the store: " + takeError());
  // The MAC covers the packed safes, so it has to follow them. Given no salt, OpenSSL generates a
  // random one.
  if (PKCS12_set_mac(p12.get(), password.c_str(), -1, nullptr, 0, kPbeIterations, EVP_sha256()) != 1)
    throw KeyStoreException("cannot protect the store: " + takeError());
  int n = i2d_PKCS12(p12.get(), nullptr);
  if (n <= 0) throw KeyStoreException("cannot encode the store: " + takeError());
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PKCS12(p12.get(), &p);
  return out;
}

}  // namespace tls::platform::security::detail
