#include <gtest/gtest.h>

#include <stdexcept>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"

namespace ex = nl::morvane::ssl::exception;
namespace platform = tls::platform;

namespace {

template <class E>
E fromCause(std::exception_ptr cause) {
  return E(cause);
}

TEST(GenericExceptionTest, CauseAloneGivesTheCauseTextFormAsMessage) {
  auto withMessage = std::make_exception_ptr(platform::KeyStoreException("PKCS13 not found"));
  auto withoutMessage = std::make_exception_ptr(platform::NoSuchAlgorithmException());

  ex::GenericKeyStoreException a(withMessage);
  ASSERT_TRUE(a.getMessage().has_value());
  EXPECT_EQ(*a.getMessage(), "tls::platform::KeyStoreException: PKCS13 not found");
  EXPECT_STREQ(a.what(), "tls::platform::KeyStoreException: PKCS13 not found");
  EXPECT_EQ(a.getCause(), withMessage);

  ex::GenericTrustManagerException b(withoutMessage);
  EXPECT_EQ(b.getMessage().value_or("<absent>"), "tls::platform::NoSuchAlgorithmException");
  EXPECT_EQ(b.getCause(), withoutMessage);

  // A foreign standard failure as cause: its type and what().
  ex::GenericIOException c(std::make_exception_ptr(std::runtime_error("disk full")));
  EXPECT_EQ(c.getMessage().value_or(""), "std::runtime_error: disk full");
}

TEST(GenericExceptionTest, MessageAloneHasNoCauseAndNestedTextForm) {
  ex::GenericTrustManagerException e("Input does not contain TrustManager");
  EXPECT_EQ(e.getMessage().value_or(""), "Input does not contain TrustManager");
  EXPECT_FALSE(e.getCause());
  EXPECT_EQ(e.textForm(),
            "nl::morvane::ssl::exception::GenericTrustManagerException: Input does not contain TrustManager");

  // A family member as the cause of another gives its own qualified name in the message.
  ex::GenericSSLContextException outer(std::make_exception_ptr(e));
  EXPECT_EQ(outer.getMessage().value_or(""), e.textForm());
}

TEST(GenericExceptionTest, MembersAreCaughtAsTheirAncestors) {
  auto throwAndClassify = [](auto thrower) {
    try {
      thrower();
    } catch (const ex::GenericSecurityException& e) {
      return std::string("security:") + std::string(e.typeName());
    } catch (const ex::GenericException&) {
      return std::string("generic");
    }
    return std::string("none");
  };
  EXPECT_EQ(throwAndClassify([] { throw ex::GenericCertificateException(std::make_exception_ptr(platform::CertificateException("x"))); }),
            "security:nl::morvane::ssl::exception::GenericCertificateException");
  EXPECT_EQ(throwAndClassify([] { throw ex::GenericKeyManagerException("m"); }),
            "security:nl::morvane::ssl::exception::GenericKeyManagerException");
  EXPECT_EQ(throwAndClassify([] { throw ex::GenericException("g"); }), "generic");

  // The family is the system's run-time error type, never the invalid-argument error.
  EXPECT_THROW(throw ex::GenericIOException("io", nullptr), platform::RuntimeException);
  static_assert(!std::is_base_of_v<std::invalid_argument, ex::GenericException>);
}

}  // namespace
