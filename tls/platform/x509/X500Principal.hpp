#pragma once
// A distinguished name with the platform's string forms.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct X509_name_st;

namespace tls::platform::x509 {

class X500Principal {
 public:
  enum class Format { RFC2253, CANONICAL };

  // Takes a copy of the name.
  static X500Principal fromNative(const X509_name_st* name);
  // DER of a Name; throws IllegalArgumentException when it does not parse.
  static X500Principal fromDer(const std::vector<std::uint8_t>& der);

  // RFC 2253: RDNs last-first, joined by ","; multi-valued RDNs joined by "+".
  std::string getName(Format format = Format::RFC2253) const;
  // The RFC 2253 form with ", " between RDNs (for log texts only).
  std::string toString() const;
  const std::vector<std::uint8_t>& getEncoded() const noexcept { return der_; }
  bool operator==(const X500Principal& other) const noexcept { return der_ == other.der_; }

  const X509_name_st* native() const noexcept { return name_.get(); }

 private:
  X500Principal(std::shared_ptr<X509_name_st> name, std::vector<std::uint8_t> der)
      : name_(std::move(name)), der_(std::move(der)) {}
  std::shared_ptr<X509_name_st> name_;
  std::vector<std::uint8_t> der_;
};

}  // namespace tls::platform::x509
