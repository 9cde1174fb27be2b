#include "tls/util/TrustManagerUtils.hpp"

#include <gtest/gtest.h>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/HotSwappableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/JdkX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/LoggingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/X509TrustManagerWrapper.hpp"

namespace trust = nl::morvane::ssl::trustmanager;
namespace ex = nl::morvane::ssl::exception;
using nl::morvane::ssl::util::TrustManagerUtils;
using namespace tmtest;
namespace platform = tls::platform;
using platform::log::LogCapture;
using TM = std::shared_ptr<platform::ssl::X509ExtendedTrustManager>;
using Managers = std::vector<TM>;

namespace {

// The log capture below is bound to this logger name, and the texts are compared exactly, so a
// changed name or wording breaks the table of exclusive choices.
const std::string kBuilderLogger = "nl.morvane.ssl.util.TrustManagerUtils$TrustManagerBuilder";
const std::string kUnsafeMessage =
    "Unsafe TrustManager is being used therefore other trust managers will not be included for constructing the "
    "base trust manager";
const std::string kDummyMessage =
    "Dummy TrustManager is being used therefore other trust managers will not be included for constructing the "
    "base trust manager";

// Uses EXPECT because the ASSERT macros work only in functions returning void. After a failed cast
// the test is marked as failed and the caller receives a null pointer.
template <class T, class P>
std::shared_ptr<T> as(const P& p) {
  auto cast = std::dynamic_pointer_cast<T>(p);
  EXPECT_TRUE(cast) << "not of the expected type";
  return cast;
}

// Opens one level only. A composite left inside the result would show up as an element and fail
// the comparison with the flat list.
Managers leavesOf(const TM& tm) { return as<trust::CompositeX509ExtendedTrustManager>(tm)->getInnerTrustManagers(); }

// A single manager gets no composite around it. A plain one is still wrapped, so that the result
// has the extended interface, while an extended one or a ready composite is handed back as it is.
TEST(TrustManagerBuilderTest, OneManagerComesOutAloneAndPlainOnesAreWrapped) {
  auto plain = std::make_shared<FakePlainTrustManager>();
  auto wrapper = as<trust::X509TrustManagerWrapper>(TrustManagerUtils::trustManagerBuilder().withTrustManager(plain).build());
  EXPECT_EQ(wrapper->getInnerTrustManager(), plain);

  auto extended = FakeExtendedTrustManager::accepting();
  EXPECT_EQ(TrustManagerUtils::combine(Managers{extended}), extended);

  auto composite = std::make_shared<trust::CompositeX509ExtendedTrustManager>(
      Managers{FakeExtendedTrustManager::accepting(), FakeExtendedTrustManager::accepting()});
  EXPECT_EQ(TrustManagerUtils::combine(Managers{composite}), composite);  // the same object, not a copy
}

TEST(TrustManagerBuilderTest, NestedCompositesAreFlattenedDepthFirst) {
  auto a = FakeExtendedTrustManager::accepting(), b = FakeExtendedTrustManager::accepting();
  auto c = FakeExtendedTrustManager::accepting(), d = FakeExtendedTrustManager::accepting();
  auto inner = std::make_shared<trust::CompositeX509ExtendedTrustManager>(Managers{a, b});
  auto outer = std::make_shared<trust::CompositeX509ExtendedTrustManager>(Managers{inner, c});
  auto empty = std::make_shared<trust::CompositeX509ExtendedTrustManager>(Managers{});

  EXPECT_EQ(leavesOf(TrustManagerUtils::combine(Managers{inner, c})), (Managers{a, b, c}));
  // Traced from the left: outer opens into inner (a, b) and then c, empty adds nothing, then d
  // follows, and a comes again. The second a stays, so flattening keeps duplicates and input
  // order.
  EXPECT_EQ(leavesOf(TrustManagerUtils::combine(Managers{outer, empty, d, a})), (Managers{a, b, c, d, a}));
}

TEST(TrustManagerBuilderTest, UnsafeIsAnExclusiveChoiceAndWinsOverDummy) {
  auto& unsafe = trust::UnsafeX509ExtendedTrustManager::getInstance();
  auto dummy = std::make_shared<trust::DummyX509ExtendedTrustManager>();
  auto other = FakeExtendedTrustManager::accepting();

  struct Row {
    const char* name;
    Managers input;
    TM expected;
    std::vector<std::string> log;
  };
  // Position does not decide: unsafe wins even when dummy stands before it. A message is expected
  // only where other managers are dropped, so the rows with a single manager expect an empty log.
  const std::vector<Row> rows = {
      {"unsafe among others", {other, unsafe, other}, unsafe, {kUnsafeMessage}},
      {"unsafe alone", {unsafe}, unsafe, {}},
      {"dummy before unsafe", {dummy, unsafe}, unsafe, {kUnsafeMessage}},
      {"dummy among others", {other, dummy}, dummy, {kDummyMessage}},
      {"dummy alone", {dummy}, dummy, {}},
  };
  for (const auto& row : rows) {
    // Created anew inside the loop so that one row's messages are not compared with the next row's
    // expectation.
    LogCapture capture({kBuilderLogger});
    // The concealment flag adds no enhancer on the exclusive path.
    EXPECT_EQ(TrustManagerUtils::trustManagerBuilder().withTrustManagers(row.input).withTrustEnhancer(true).build(),
              row.expected)
        << row.name;
    EXPECT_EQ(capture.texts(), row.log) << row.name;
  }

  // The layers still go around the exclusive choice.
  auto layered = TrustManagerUtils::trustManagerBuilder()
                     .withTrustManagers(Managers{other, unsafe})
                     .withLoggingTrustManager(true)
                     .withSwappableTrustManager(true)
                     .build();
  // Read from the inside out: the swappable layer is opened first, then the logging layer, and
  // what remains must be the unsafe instance, without the other manager or a composite.
  auto logging = as<trust::LoggingX509ExtendedTrustManager>(as<trust::HotSwappableX509ExtendedTrustManager>(layered)->getInnerTrustManager());
  EXPECT_EQ(logging->getInnerTrustManager(), unsafe);
}

// The options are set in a different order from the nesting that is expected, which shows that the
// layer order is fixed by the builder and not by the order of the calls.
TEST(TrustManagerBuilderTest, LayersGoEnhancerThenLoggingThenSwappableOutermost) {
  auto rejecting = FakeExtendedTrustManager::rejecting("no");
  auto issuerHolder = FakeExtendedTrustManager::accepting(sampleChain());
  auto built = TrustManagerUtils::trustManagerBuilder()
                   .withTrustManagers(Managers{rejecting, issuerHolder})
                   .withSwappableTrustManager(true)
                   .withLoggingTrustManager(true)
                   .withTrustEnhancer(true)
                   .build();
  auto swappable = as<trust::HotSwappableX509ExtendedTrustManager>(built);
  auto logging = as<trust::LoggingX509ExtendedTrustManager>(swappable->getInnerTrustManager());
  auto enhanceable = as<trust::EnhanceableX509ExtendedTrustManager>(logging->getInnerTrustManager());
  EXPECT_EQ(leavesOf(enhanceable->getInnerTrustManager()), (Managers{rejecting, issuerHolder}));

  // The concealment enhancer trusts nothing by itself and hides the issuers.
  EXPECT_TRUE(built->getAcceptedIssuers().empty());
  EXPECT_NO_THROW(built->checkServerTrusted(sampleChain(), "RSA"));  // the second inner manager accepts
  // The rejecting manager comes first in the composite, so it is asked once and refuses before the
  // second one accepts. No call would mean that the enhancer had trusted the chain itself.
  EXPECT_EQ(rejecting->calls().size(), 1u);

  // Without options nothing is layered.
  EXPECT_TRUE(std::dynamic_pointer_cast<trust::CompositeX509ExtendedTrustManager>(
      TrustManagerUtils::combine(Managers{rejecting, issuerHolder})));
}

// The validator is given in its socket form, so it is consulted only for checks that carry a
// socket. Checks with an engine or with neither go on to the inner manager, which rejects.
TEST(TrustManagerBuilderTest, ValidatorOfTheCheckKindTrustsOnItsOwn) {
  auto rejecting = FakeExtendedTrustManager::rejecting("no");
  auto built = TrustManagerUtils::trustManagerBuilder()
                   .withTrustManager(rejecting)
                   .withTrustEnhancer([](const Chain& chain, const std::string&, Socket* socket) {
                     return socket != nullptr && chain.size() == 3;
                   })
                   .build();
  as<trust::EnhanceableX509ExtendedTrustManager>(built);

  // The validator merely compares the pointer with null, and its acceptance keeps the inner
  // manager from being called, so a made-up address that is never dereferenced is enough.
  auto* socket = reinterpret_cast<Socket*>(0x1);
  EXPECT_NO_THROW(built->checkServerTrusted(sampleChain(), "RSA", socket));
  EXPECT_TRUE(rejecting->calls().empty());
  FakeEngine engine("h", 1);
  EXPECT_THROW(built->checkServerTrusted(sampleChain(), "RSA", &engine), platform::CertificateException);
  // The chain is the one accepted above, so the different outcome is due to the kind of check
  // alone.
  EXPECT_THROW(built->checkServerTrusted(sampleChain(), "RSA"), platform::CertificateException);
  EXPECT_EQ(built->getAcceptedIssuers(), rejecting->getAcceptedIssuers());  // not concealed
}

// Two errors are kept apart: building with no managers at all raises the library's own exception,
// whereas passing a null manager raises std::invalid_argument.
TEST(TrustManagerBuilderTest, ErrorsForMissingManagers) {
  try {
    TrustManagerUtils::trustManagerBuilder().build();
    FAIL() << "built without managers";
  } catch (const ex::GenericTrustManagerException& e) {
    EXPECT_STREQ(e.what(), "Input does not contain TrustManager");
  }

  const char* missing = "No valid TrustManager has been provided. TrustManager must be present, but was absent.";
  // None of these calls reaches build(), so the null has to be refused as soon as it is passed in.
  std::vector<std::function<void()>> absent = {
      [] { TrustManagerUtils::trustManagerBuilder().withTrustManager(nullptr); },
      [] { TrustManagerUtils::createLoggingTrustManager(nullptr); },
      [] { TrustManagerUtils::createSwappableTrustManager(nullptr); },
  };
  for (auto& call : absent) {
    try {
      call();
      // Does not stop the test, so the remaining calls are still tried.
      ADD_FAILURE() << "absent manager accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), missing);
    }
  }
}

// Returns a fixed list, whatever init was given. The list is typed on the base TrustManager, which
// lets a test mix in managers that have nothing to do with X.509.
class FakeFactory : public platform::ssl::TrustManagerFactory {
 public:
  explicit FakeFactory(std::vector<std::shared_ptr<platform::ssl::TrustManager>> managers)
      : TrustManagerFactory("Fake"), managers_(std::move(managers)) {}
  void init(const platform::security::KeyStore*) override {}
  std::vector<std::shared_ptr<platform::ssl::TrustManager>> getTrustManagers() const override { return managers_; }

 private:
  std::vector<std::shared_ptr<platform::ssl::TrustManager>> managers_;
};

TEST(TrustManagerUtilsTest, FactoryManagersAreFilteredWrappedAndCombined) {
  auto plain = std::make_shared<FakePlainTrustManager>();
  auto extended = FakeExtendedTrustManager::accepting();
  auto notX509 = std::make_shared<platform::ssl::TrustManager>();

  // Filtering happens before combining: once the non-X.509 manager is gone a single one is left,
  // and it comes out without a composite.
  EXPECT_EQ(TrustManagerUtils::getTrustManager(FakeFactory({notX509, extended})), extended);
  auto wrapped = as<trust::X509TrustManagerWrapper>(TrustManagerUtils::getTrustManager(FakeFactory({plain})));
  EXPECT_EQ(wrapped->getInnerTrustManager(), plain);
  auto leaves = leavesOf(TrustManagerUtils::getTrustManager(FakeFactory({extended, notX509, plain})));
  // Fatal on purpose, because the next line indexes the list. The second leaf is a wrapper made
  // during the call, so there is no known object to compare it with.
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0], extended);

  // A factory whose managers are all filtered out ends in the same error as a builder that was
  // given none.
  try {
    TrustManagerUtils::getTrustManager(FakeFactory({notX509}));
    FAIL() << "no X.509 manager accepted";
  } catch (const ex::GenericTrustManagerException& e) {
    EXPECT_STREQ(e.what(), "Input does not contain TrustManager");
  }
}

TEST(TrustManagerUtilsTest, PlatformFailuresBecomeGenericTrustManagerException) {
  try {
    TrustManagerUtils::createTrustManager(nullptr, "PKIX-NOT-THERE");
    FAIL() << "unknown algorithm accepted";
  } catch (const ex::GenericTrustManagerException& e) {
    // An exception_ptr does not reveal its type, so the cause is thrown again to check it. The
    // next line expects the wrapper's message to be the text form of that same cause.
    EXPECT_THROW(std::rethrow_exception(e.getCause()), platform::NoSuchAlgorithmException);
    EXPECT_EQ(e.getMessage().value_or(""), platform::textForm(e.getCause()));
  }

  auto unloaded = platform::security::KeyStore::getInstance("PKCS12");  // never loaded: unreadable
  try {
    TrustManagerUtils::createTrustManager(unloaded);
    FAIL() << "unreadable store accepted";
  } catch (const ex::GenericTrustManagerException& e) {
    EXPECT_THROW(std::rethrow_exception(e.getCause()), platform::KeyStoreException);
  }
}

// Uses generated certificates and actual key stores in place of the fakes, so acceptance here
// depends on a path from the leaf to a root held in the store.
TEST(TrustManagerUtilsTest, TrustStoresGiveRealPathValidation) {
  fixtures::Pki pki;
  // A second, unrelated hierarchy. Its chain is well formed but leads to a root that the first
  // store does not contain.
  fixtures::Pki stranger(fixtures::KeyType::EcP256, "Stranger Root", "Stranger Intermediate");
  auto store = platform::security::KeyStore::getInstance("JKS");
  // Loading from null starts an empty store. The step cannot be left out, since a store that was
  // never loaded is unreadable, as the previous test shows.
  store->load(nullptr, platform::core::SecretChars("changeit"));
  store->setCertificateEntry("root", toPlatform(pki.root()));

  auto manager = TrustManagerUtils::trustManagerBuilder().withTrustStores({store}).build();
  EXPECT_EQ(manager->getAcceptedIssuers(), (Chain{toPlatform(pki.root())}));
  EXPECT_NO_THROW(manager->checkServerTrusted(toPlatform(pki.chain(pki.leaf("localhost"))), "UNKNOWN"));
  EXPECT_THROW(manager->checkServerTrusted(toPlatform(stranger.chain(stranger.leaf("localhost"))), "UNKNOWN"),
               platform::CertificateException);

  // Two stores: a flat composite in store order, accepting what either trusts.
  auto strangerStore = platform::security::KeyStore::getInstance("PKCS12");
  strangerStore->load(nullptr, platform::core::SecretChars("changeit"));
  strangerStore->setCertificateEntry("stranger", toPlatform(stranger.root()));
  auto both = TrustManagerUtils::trustManagerBuilder().withTrustStores({store, strangerStore}).build();
  // Issuers are joined in the order the stores were passed: the first root, then the stranger's.
  EXPECT_EQ(both->getAcceptedIssuers(), (Chain{toPlatform(pki.root()), toPlatform(stranger.root())}));
  // The manager of the first store refuses this chain, as shown above, so acceptance proves that
  // the second store was asked as well.
  EXPECT_NO_THROW(both->checkServerTrusted(toPlatform(stranger.chain(stranger.leaf("localhost"))), "UNKNOWN"));
}

TEST(TrustManagerUtilsTest, CapturingManagerOverThePermissiveOneAcceptsAndRecords) {
  // The test keeps its own pointer to the collector. The capturing manager writes into the same
  // list, which is how the chain can be read back through the snapshot.
  auto collector = std::make_shared<TrustManagerUtils::CertificatesCollector>();
  auto capturing = TrustManagerUtils::createCertificateCapturingTrustManager(collector);
  as<trust::CertificateCapturingX509ExtendedTrustManager>(capturing);
  EXPECT_NO_THROW(capturing->checkServerTrusted(sampleChain(), "RSA"));
  EXPECT_EQ(collector->snapshot(), sampleChain());
  // Only a collector was passed, so the inner manager is the default one, the shared unsafe
  // instance that accepts the chain.
  EXPECT_EQ(as<trust::CertificateCapturingX509ExtendedTrustManager>(capturing)->getInnerTrustManager(),
            trust::UnsafeX509ExtendedTrustManager::getInstance());

  auto jdk = TrustManagerUtils::createTrustManagerWithJdkTrustedCertificates();
  as<trust::JdkX509ExtendedTrustManager>(jdk);
}

}  // namespace
