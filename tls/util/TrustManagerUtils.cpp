#include "tls/util/TrustManagerUtils.hpp"

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/HotSwappableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/JdkX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/LoggingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/X509TrustManagerWrapper.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::util {

namespace platform = tls::platform;
using exception::GenericTrustManagerException;
using internal::ValidationUtils;
using TrustManagerPtr = std::shared_ptr<platform::ssl::X509ExtendedTrustManager>;

namespace {

platform::log::Logger& builderLogger() {
  static platform::log::Logger& instance =
      platform::log::LoggerFactory::getLogger("nl.morvane.ssl.util.TrustManagerUtils$TrustManagerBuilder");
  return instance;
}

// The first manager of type T; it replaces all the others, which a debug entry notes.
template <class T>
TrustManagerPtr firstOfType(const std::vector<TrustManagerPtr>& trustManagers, std::string_view kind) {
  for (const auto& trustManager : trustManagers) {
    // Only the outermost object is tested: a T held inside a composite or a logging layer does not
    // count.
    if (std::dynamic_pointer_cast<T>(trustManager)) {
      if (trustManagers.size() > 1) {
        builderLogger().debug("{} TrustManager is being used therefore other trust managers will not be included "
                              "for constructing the base trust manager",
                              kind);
      }
      return trustManager;
    }
  }
  // Null tells the caller that no such manager was added and that the normal merge applies.
  return nullptr;
}

}  // namespace

TrustManagerPtr TrustManagerUtils::createTrustManagerWithJdkTrustedCertificates() {
  return std::make_shared<trustmanager::JdkX509ExtendedTrustManager>(createTrustManager(nullptr));
}

// The overloads form a chain in which each fills in one more argument: the default algorithm here,
// then the factory for it, then the initialised factory's managers.
TrustManagerPtr TrustManagerUtils::createTrustManager(const std::shared_ptr<KeyStore>& trustStore) {
  return createTrustManager(trustStore, TrustManagerFactory::getDefaultAlgorithm());
}

TrustManagerPtr TrustManagerUtils::createTrustManager(const std::shared_ptr<KeyStore>& trustStore,
                                                      const std::string& algorithm) {
  try {
    // Key-store failures are already translated by the overload called here, so only the algorithm
    // look-up needs a handler.
    return createTrustManager(trustStore, TrustManagerFactory::getInstance(algorithm));
  } catch (const platform::NoSuchAlgorithmException&) {
    throw GenericTrustManagerException(std::current_exception());
  }
}

TrustManagerPtr TrustManagerUtils::createTrustManager(const std::shared_ptr<KeyStore>& trustStore,
                                                      const std::shared_ptr<TrustManagerFactory>& trustManagerFactory) {
  // This check must precede the dereferences below. The trust store gets no such check, because
  // null is a meaningful value for it.
  ValidationUtils::requireNotNull(trustManagerFactory.get(), ValidationUtils::missingValueMessage("TrustManagerFactory"));
  try {
    // The managers come from the store given here, so init has to run before they are fetched. It
    // also changes the caller's factory, which is shared and not copied.
    trustManagerFactory->init(trustStore.get());
    return getTrustManager(*trustManagerFactory);
  } catch (const platform::KeyStoreException&) {
    throw GenericTrustManagerException(std::current_exception());
  }
}

TrustManagerPtr TrustManagerUtils::getTrustManager(const TrustManagerFactory& trustManagerFactory) {
  std::vector<TrustManagerPtr> trustManagers;
  for (const auto& trustManager : trustManagerFactory.getTrustManagers()) {
    // Managers of other kinds are skipped. If none remains, combine receives an empty list and its
    // build reports the missing input.
    if (auto x509 = std::dynamic_pointer_cast<X509TrustManager>(trustManager)) {
      trustManagers.push_back(wrapIfNeeded(std::move(x509)));
    }
  }
  return combine(trustManagers);
}

TrustManagerPtr TrustManagerUtils::createLoggingTrustManager(std::shared_ptr<X509TrustManager> trustManager) {
  return std::make_shared<trustmanager::LoggingX509ExtendedTrustManager>(wrapIfNeeded(std::move(trustManager)));
}

TrustManagerPtr TrustManagerUtils::createSwappableTrustManager(std::shared_ptr<X509TrustManager> trustManager) {
  return std::make_shared<trustmanager::HotSwappableX509ExtendedTrustManager>(wrapIfNeeded(std::move(trustManager)));
}

TrustManagerPtr TrustManagerUtils::createCertificateCapturingTrustManager(
    std::shared_ptr<CertificatesCollector> certificatesCollector) {
  return createCertificateCapturingTrustManager(trustmanager::UnsafeX509ExtendedTrustManager::getInstance(),
                                                std::move(certificatesCollector));
}

TrustManagerPtr TrustManagerUtils::createCertificateCapturingTrustManager(
    TrustManagerPtr baseTrustManager, std::shared_ptr<CertificatesCollector> certificatesCollector) {
  return std::make_shared<trustmanager::CertificateCapturingX509ExtendedTrustManager>(
      std::move(baseTrustManager), std::move(certificatesCollector));
}

TrustManagerUtils::TrustManagerBuilder TrustManagerUtils::trustManagerBuilder() { return TrustManagerBuilder(); }

TrustManagerPtr TrustManagerUtils::wrapIfNeeded(std::shared_ptr<X509TrustManager> trustManager) {
  // An extended manager is returned as the same object, which the later type tests for Unsafe,
  // Dummy and composite managers depend on.
  if (auto extended = std::dynamic_pointer_cast<X509ExtendedTrustManager>(trustManager)) return extended;
  return std::make_shared<trustmanager::X509TrustManagerWrapper>(std::move(trustManager));
}

// Flattens nested composites depth first and keeps their order: composite(A, composite(B, C))
// gives A, B, C. Any other manager is its own single leaf, so a composite beneath another layer
// stays whole.
std::vector<TrustManagerPtr> TrustManagerUtils::unwrapIfPossible(const TrustManagerPtr& trustManager) {
  auto composite = std::dynamic_pointer_cast<trustmanager::CompositeX509ExtendedTrustManager>(trustManager);
  if (!composite) return {trustManager};
  std::vector<TrustManagerPtr> leaves;
  for (const auto& inner : composite->getInnerTrustManagers()) {
    std::vector<TrustManagerPtr> unwrapped = unwrapIfPossible(inner);
    leaves.insert(leaves.end(), unwrapped.begin(), unwrapped.end());
  }
  return leaves;
}

TrustManagerPtr TrustManagerUtils::createEnhanceableTrustManager(
    TrustManagerPtr baseTrustManager,
    trustmanager::EnhanceableX509ExtendedTrustManager::TrustManagerParametersPredicate predicate,
    bool shouldConcealTrustedCertificates) {
  return std::make_shared<trustmanager::EnhanceableX509ExtendedTrustManager>(
      std::move(baseTrustManager), std::move(predicate), shouldConcealTrustedCertificates);
}

// Builder

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withTrustManager(
    std::shared_ptr<X509TrustManager> trustManager) {
  trustManagers.push_back(wrapIfNeeded(std::move(trustManager)));
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withTrustStores(
    const std::vector<std::shared_ptr<KeyStore>>& trustStores) {
  // Each store becomes a manager of its own at once, so a store that fails to load throws here and
  // not in build. A null entry adds the built-in trusted certificates.
  for (const auto& trustStore : trustStores) trustManagers.push_back(createTrustManager(trustStore));
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withSwappableTrustManager(bool enabled) {
  swappableTrustManagerEnabled = enabled;
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withLoggingTrustManager(bool enabled) {
  loggingTrustManagerEnabled = enabled;
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withConcealedTrustedCertificates(
    bool conceal) {
  shouldConcealTrustedCertificates = conceal;
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withTrustEnhancer(
    trustmanager::validator::ChainAndAuthTypeValidator validator) {
  // There is one slot for each kind of validator: a second one of the same kind replaces the
  // first, while the other two kinds keep theirs.
  chainAndAuthTypeValidator = std::move(validator);
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withTrustEnhancer(
    trustmanager::validator::ChainAndAuthTypeWithSocketValidator validator) {
  chainAndAuthTypeWithSocketValidator = std::move(validator);
  return *this;
}

TrustManagerUtils::TrustManagerBuilder& TrustManagerUtils::TrustManagerBuilder::withTrustEnhancer(
    trustmanager::validator::ChainAndAuthTypeWithSSLEngineValidator validator) {
  chainAndAuthTypeWithSSLEngineValidator = std::move(validator);
  return *this;
}

// Leaves the builder unchanged, so it can be called again; the layers are then made anew around
// the same collected managers.
TrustManagerPtr TrustManagerUtils::TrustManagerBuilder::build() const {
  // An empty list has to be stopped here, since combine would turn it into a composite with
  // nothing inside.
  ValidationUtils::requireNotEmpty(trustManagers,
                                   [] { return GenericTrustManagerException("Input does not contain TrustManager"); });

  TrustManagerPtr baseTrustManager = getUnsafeOrDummyTrustManagerIfConfigured();
  // With an Unsafe or Dummy manager in place this block is skipped, so validators and the
  // concealment flag have no effect.
  if (!baseTrustManager) {
    baseTrustManager = combine();
    if (TrustManagerPtr enhanced = createEnhanceableTrustManagerIfEnabled(baseTrustManager)) {
      baseTrustManager = enhanced;
    }
  }
  // Each step wraps the previous result. Stores A and B with a validator and both flags give
  // swappable(logging(enhanceable(composite(A, B)))).
  if (loggingTrustManagerEnabled) baseTrustManager = createLoggingTrustManager(baseTrustManager);
  if (swappableTrustManagerEnabled) baseTrustManager = createSwappableTrustManager(baseTrustManager);
  return baseTrustManager;
}

TrustManagerPtr TrustManagerUtils::TrustManagerBuilder::getUnsafeOrDummyTrustManagerIfConfigured() const {
  // Unsafe is looked for first, so it wins over Dummy whatever the order in which they were added.
  if (TrustManagerPtr unsafe = firstOfType<trustmanager::UnsafeX509ExtendedTrustManager>(trustManagers, "Unsafe")) {
    return unsafe;
  }
  return firstOfType<trustmanager::DummyX509ExtendedTrustManager>(trustManagers, "Dummy");
}

TrustManagerPtr TrustManagerUtils::TrustManagerBuilder::combine() const {
  // A single manager is returned untouched, even when it is itself a composite; flattening happens
  // only when several are merged.
  if (trustManagers.size() == 1) return trustManagers.front();
  std::vector<TrustManagerPtr> leaves;
  for (const auto& trustManager : trustManagers) {
    // Merging composite(A, B) with C thus gives one composite of A, B and C instead of a nested
    // one.
    std::vector<TrustManagerPtr> unwrapped = unwrapIfPossible(trustManager);
    leaves.insert(leaves.end(), unwrapped.begin(), unwrapped.end());
  }
  return std::make_shared<trustmanager::CompositeX509ExtendedTrustManager>(std::move(leaves));
}

// The concealment flag or any validator switches the layer on. The test asks the validator of the
// check's kind (socket, engine, or neither) and says no when that one is absent.
TrustManagerPtr TrustManagerUtils::TrustManagerBuilder::createEnhanceableTrustManagerIfEnabled(
    const TrustManagerPtr& baseTrustManager) const {
  // This tests whether a validator was set, not whether it can be called: an optional holding an
  // empty std::function still switches the layer on.
  if (!shouldConcealTrustedCertificates && !chainAndAuthTypeValidator && !chainAndAuthTypeWithSocketValidator &&
      !chainAndAuthTypeWithSSLEngineValidator) {
    return nullptr;
  }
  // The predicate outlives the builder, so it captures local copies; naming the members in the
  // lambda would capture the builder's this pointer.
  auto plain = chainAndAuthTypeValidator;
  auto withSocket = chainAndAuthTypeWithSocketValidator;
  auto withEngine = chainAndAuthTypeWithSSLEngineValidator;
  auto predicate = [plain, withSocket, withEngine](const model::TrustManagerParameters& p) {
    if (p.getSocket() != nullptr) {
      // The first test asks whether a validator was set, the second whether it holds a function,
      // as calling an empty std::function throws. The plain validator is no fallback: if only that
      // one was set, a socket check gets no.
      return withSocket && *withSocket && (*withSocket)(p.getChain(), p.getAuthType(), p.getSocket());
    }
    if (p.getSslEngine() != nullptr) {
      return withEngine && *withEngine && (*withEngine)(p.getChain(), p.getAuthType(), p.getSslEngine());
    }
    return plain && *plain && (*plain)(p.getChain(), p.getAuthType());
  };
  // When concealment alone switched the layer on, all three validators are absent and the
  // predicate answers no every time.
  return createEnhanceableTrustManager(baseTrustManager, predicate, shouldConcealTrustedCertificates);
}

}  // namespace nl::morvane::ssl::util
