/*
 * Tries inner trust managers until one accepts and turns their refusals into one combined error.
 * The caller supplies the check to run as a consumer, so the same loop serves client and server
 * checks with or without a connection.
 */
#include "tls/trustmanager/CombinableX509TrustManager.hpp"

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::trustmanager {

namespace platform = tls::platform;

namespace {

// The failure's cause when that is an InvalidAlgorithmParameterException, else null.
std::exception_ptr invalidAlgorithmParameterCause(const platform::Throwable& failure) {
  std::exception_ptr cause = failure.getCause();
  if (!cause) return nullptr;
  // Rethrowing is the only standard way to learn the type behind an exception_ptr.
  try {
    std::rethrow_exception(cause);
  } catch (const platform::InvalidAlgorithmParameterException&) {
    return cause;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void CombinableX509TrustManager::checkTrusted(const TrustManagerConsumer& consumer) const {
  std::vector<std::exception_ptr> certificateExceptions;
  for (const auto& trustManager : getInnerTrustManagers()) {
    try {
      consumer(*trustManager);
      // Acceptance discards the refusals collected so far.
      return;
    } catch (const platform::CertificateException&) {
      certificateExceptions.push_back(std::current_exception());
    } catch (const platform::RuntimeException& e) {
      std::exception_ptr cause = invalidAlgorithmParameterCause(e);
      // A bare throw passes on the original exception with its full type.
      if (!cause) throw;
      // Wraps the inner cause, not the outer failure, so the suppressed entries are uniformly
      // certificate exceptions.
      certificateExceptions.push_back(std::make_exception_ptr(platform::CertificateException(cause)));
    } catch (const platform::IllegalArgumentException& e) {
      std::exception_ptr cause = invalidAlgorithmParameterCause(e);
      if (!cause) throw;
      certificateExceptions.push_back(std::make_exception_ptr(platform::CertificateException(cause)));
    }
  }

  // Also reached with no inner managers at all: nothing accepts, so the chain is refused with no
  // suppressed entries.
  platform::CertificateException combined("None of the TrustManagers trust this certificate chain");
  for (const auto& failure : certificateExceptions) combined.addSuppressed(failure);
  throw combined;
}

}  // namespace nl::morvane::ssl::trustmanager
