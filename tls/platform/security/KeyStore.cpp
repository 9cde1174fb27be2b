/*
 * Holds a list of entries in memory and moves it to and from bytes through the codec picked when
 * the store was created. A load has to succeed first, since the queries, the edits and store
 * itself all begin with requireLoaded. Alias lookups share find, which ignores case. Edits change
 * only the list, and reach a file when store hands entries_ and kept_ to the codec.
 */
#include "tls/platform/security/KeyStore.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/security/detail/KeyStoreCodec.hpp"
#include "tls/platform/text/Text.hpp"

namespace tls::platform::security {

namespace {

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  // The inner cast keeps toupper defined for negative char values.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Only the pointer is kept, so the codec must outlive the store; those from forType are static
// objects.
KeyStore::KeyStore(const detail::KeyStoreCodec& codec) : codec_(&codec), type_(codec.type()) {}

std::shared_ptr<KeyStore> KeyStore::getInstance(std::string_view type) {
  const detail::KeyStoreCodec* codec = detail::KeyStoreCodec::forType(asciiUpper(type));
  if (!codec) throw KeyStoreException(std::string(type) + " not found");
  return std::shared_ptr<KeyStore>(new KeyStore(*codec));
}

void KeyStore::requireLoaded() const {
  if (!loaded_) throw KeyStoreException("Uninitialized keystore");
}

void KeyStore::load(std::istream* in, const core::SecretChars& password) {
  // State is reset before any decoding, so a throw from the stream or the codec leaves the store
  // uninitialized instead of showing its former entries. A null stream skips decoding and ends as
  // an empty, usable store.
  entries_.clear();
  kept_.clear();
  loaded_ = false;
  if (in) {
    detail::KeyStoreCodec::Bytes data((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    if (in->bad()) throw IOException("failed reading the key store");
    auto contents = codec_->load(data, password);
    entries_ = std::move(contents.entries);
    kept_ = std::move(contents.kept);
  }
  loaded_ = true;
}

void KeyStore::store(std::ostream& out, const core::SecretChars& password) const {
  requireLoaded();
  auto bytes = codec_->store(entries_, kept_, password);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test makes errors held back by buffering show in the stream state.
  out.flush();
  if (!out) throw IOException("failed writing the key store");
}

std::vector<KeyStore::Entry>::const_iterator KeyStore::find(const std::string& alias) const {
  std::string wanted = text::toLowerUS(alias);
  // A linear scan in list order: if a file holds "CA" and "ca", both match and the first wins.
  // Gives end() when nothing matches.
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return text::toLowerUS(e.alias) == wanted; });
}

std::vector<std::string> KeyStore::aliases() const {
  requireLoaded();
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.alias);
  return out;
}

bool KeyStore::containsAlias(const std::string& alias) const {
  requireLoaded();
  return find(alias) != entries_.end();
}

bool KeyStore::isCertificateEntry(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  return it != entries_.end() && it->kind == Entry::Kind::TrustedCertificate;
}

bool KeyStore::isKeyEntry(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  return it != entries_.end() && it->kind == Entry::Kind::PrivateKey;
}

std::size_t KeyStore::size() const {
  requireLoaded();
  return entries_.size();
}

std::optional<x509::X509Certificate> KeyStore::getCertificate(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  // A key entry for which the file had no matching certificate has an empty chain and also gives
  // nullopt.
  if (it == entries_.end() || it->chain.empty()) return std::nullopt;
  return it->chain.front();
}

std::vector<x509::X509Certificate> KeyStore::getCertificateChain(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  if (it == entries_.end() || it->kind != Entry::Kind::PrivateKey) return {};
  return it->chain;
}

std::optional<std::string> KeyStore::getCertificateAlias(const x509::X509Certificate& cert) const {
  requireLoaded();
  // Only the front of each chain is compared, so an issuer further along a key's chain is not
  // found.
  for (const auto& e : entries_)
    if (!e.chain.empty() && e.chain.front() == cert) return e.alias;
  return std::nullopt;
}

std::optional<KeyStore::Date> KeyStore::getCreationDate(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  if (it == entries_.end()) return std::nullopt;
  return it->date;
}

void KeyStore::setCertificateEntry(const std::string& alias, const x509::X509Certificate& cert) {
  requireLoaded();
  Entry e;
  // The codec picks the spelling; for JKS "MyCA" is stored as "myca".
  e.alias = codec_->storedAlias(alias);
  e.chain.push_back(cert);
  e.date = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  auto it = find(alias);
  if (it != entries_.end()) {
    if (it->kind == Entry::Kind::PrivateKey) throw KeyStoreException("Cannot overwrite own certificate");
    // find returns a const iterator, so the index is used to reach the mutable element. The
    // replacement keeps its place in the order.
    auto index = static_cast<std::size_t>(it - entries_.begin());
    entries_[index] = std::move(e);
    return;
  }
  entries_.push_back(std::move(e));
}

void KeyStore::deleteEntry(const std::string& alias) {
  requireLoaded();
  auto it = find(alias);
  if (it != entries_.end()) entries_.erase(it);
}

const std::vector<KeyStore::Entry>& KeyStore::entries() const {
  requireLoaded();
  return entries_;
}

}  // namespace tls::platform::security
