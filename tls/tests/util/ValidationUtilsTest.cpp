#include "tls/util/internal/ValidationUtils.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "tls/exception/GenericException.hpp"

using nl::morvane::ssl::util::internal::ValidationUtils;
namespace ex = nl::morvane::ssl::exception;

namespace {

TEST(ValidationUtilsTest, MissingValueMessageNamesTheKindTwice) {
  EXPECT_EQ(ValidationUtils::missingValueMessage("SSLParameters"),
            "No valid SSLParameters has been provided. SSLParameters must be present, but was absent.");
}

TEST(ValidationUtilsTest, RequireNotNullReturnsValueOrThrowsInvalidArgument) {
  auto value = std::make_shared<int>(7);
  // The value is passed through, which is what lets constructors use the guard inside an
  // initializer list.
  EXPECT_EQ(ValidationUtils::requireNotNull(value, std::string("unused")), value);

  try {
    ValidationUtils::requireNotNull(std::shared_ptr<int>(), ValidationUtils::missingValueMessage("TrustManager"));
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "No valid TrustManager has been provided. TrustManager must be present, but was absent.");
  }

  // The supplier's exception keeps its own type and is not turned into std::invalid_argument.
  EXPECT_THROW(ValidationUtils::requireNotNull(static_cast<int*>(nullptr),
                                               [] { return ex::GenericTrustManagerException("supplied"); }),
               ex::GenericTrustManagerException);
}

TEST(ValidationUtilsTest, RequireNotEmptyThrowsSuppliedErrorOrReturnsSameList) {
  auto supplier = [] { return ex::GenericTrustManagerException("Input does not contain TrustManager"); };
  std::vector<int> empty;
  EXPECT_THROW(ValidationUtils::requireNotEmpty(empty, supplier), ex::GenericTrustManagerException);
  // A null list counts as empty and raises the same supplied error.
  EXPECT_THROW(ValidationUtils::requireNotEmpty(static_cast<std::vector<int>*>(nullptr), supplier),
               ex::GenericTrustManagerException);

  std::vector<int> one{1};
  // Comparing addresses proves that the caller's own vector comes back by reference and not a
  // copy.
  EXPECT_EQ(&ValidationUtils::requireNotEmpty(one, supplier), &one);
}

}  // namespace
