#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/core/ReadWriteLock.hpp"
#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/platform/text/Text.hpp"

using namespace tls::platform;

TEST(Exceptions, TextFormWithAndWithoutMessageAndFromCause) {
  EXPECT_EQ(KeyStoreException("bad").textForm(), "tls::platform::KeyStoreException: bad");
  EXPECT_EQ(CertificateException().textForm(), "tls::platform::CertificateException");
  EXPECT_STREQ(CertificateException().what(), "tls::platform::CertificateException");

  auto cause = std::make_exception_ptr(NoSuchAlgorithmException("X not available"));
  RuntimeException wrapped(cause);
  EXPECT_EQ(wrapped.getMessage().value(), "tls::platform::NoSuchAlgorithmException: X not available");
  EXPECT_EQ(wrapped.getCause(), cause);

  // A cause without a message gives the bare type name as message.
  CertificateException fromBare(std::make_exception_ptr(InvalidAlgorithmParameterException()));
  EXPECT_EQ(fromBare.getMessage().value(), "tls::platform::InvalidAlgorithmParameterException");

  // Foreign failures use their demangled type name.
  EXPECT_EQ(textForm(std::make_exception_ptr(std::out_of_range("x"))), "std::out_of_range: x");
}

TEST(Exceptions, HierarchyAndUriSyntaxParts) {
  try {
    throw SSLHandshakeException("hs", std::make_exception_ptr(CertificateException("no")));
  } catch (const IOException& e) {
    EXPECT_EQ(textForm(e.getCause()), "tls::platform::CertificateException: no");
  }
  try {
    throw IllegalArgumentException("arg");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "arg");
  }
  IllegalArgumentException fromCause(std::make_exception_ptr(URISyntaxException("a b", "Illegal character in authority", 1)));
  EXPECT_STREQ(fromCause.what(), "tls::platform::URISyntaxException: Illegal character in authority at index 1: a b");
  URISyntaxException u("a b", "Illegal character in path", 1);
  EXPECT_EQ(u.getIndex(), 1);
  EXPECT_EQ(u.textForm(), "tls::platform::URISyntaxException: Illegal character in path at index 1: a b");

  CertificateException top("none");
  top.addSuppressed(std::make_exception_ptr(CertificateException("first")));
  top.addSuppressed(std::make_exception_ptr(CertificateException("second")));
  std::string full = fullTextForm(std::make_exception_ptr(top));
  EXPECT_LT(full.find("Suppressed: tls::platform::CertificateException: first"),
            full.find("Suppressed: tls::platform::CertificateException: second"));
}

TEST(ReadWriteLock, ReadSideReentersAndDoesNotBlockOtherReaders) {
  core::ReadWriteLock lock;
  core::ReadWriteLock::ReadGuard outer(lock);
  {
    core::ReadWriteLock::ReadGuard inner(lock);  // same thread again: must not deadlock
    auto other = std::async(std::launch::async, [&] {
      core::ReadWriteLock::ReadGuard g(lock);
      return true;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
}

TEST(ReadWriteLock, ReleasedWhenTheGuardedWorkThrows) {
  core::ReadWriteLock lock;
  EXPECT_THROW(
      {
        core::ReadWriteLock::ReadGuard g(lock);
        throw CertificateException("x");
      },
      CertificateException);
  auto writer = std::async(std::launch::async, [&] { core::ReadWriteLock::WriteGuard w(lock); });
  EXPECT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(ReadWriteLock, TooManyReadersIsRetriedWithGrowingPausesAndOtherErrorsPassOut) {
  // pthread reports EAGAIN when the reader count is at its limit; the retry must not spin.
  int calls = 0;
  std::vector<std::chrono::microseconds> pauses;
  auto record = [&](std::chrono::microseconds d) { pauses.push_back(d); };
  EXPECT_EQ(core::retryWhileBusy([&] { return ++calls <= 20 ? EAGAIN : 0; }, record), 0);
  EXPECT_EQ(calls, 21);
  ASSERT_EQ(pauses.size(), 20u);
  EXPECT_GT(pauses.back(), std::chrono::microseconds(100));
  EXPECT_LE(pauses.back(), std::chrono::milliseconds(1));
  EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));

  pauses.clear();
  EXPECT_EQ(core::retryWhileBusy([] { return EDEADLK; }, record), EDEADLK);
  EXPECT_TRUE(pauses.empty());
}

TEST(CopyOnWriteList, AddAllFromManyThreadsKeepsEachBatchTogether) {
  core::CopyOnWriteList<int> list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) list.addAll({t, t, t});
    });
  for (auto& th : threads) th.join();
  auto items = list.snapshot();
  ASSERT_EQ(items.size(), 8u * 200 * 3);
  for (std::size_t i = 0; i < items.size(); i += 3) {
    EXPECT_EQ(items[i], items[i + 1]);
    EXPECT_EQ(items[i], items[i + 2]);
  }
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(Codec, Base64MatchesRfc4648Vectors) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : rows) EXPECT_EQ(core::base64Encode(std::string_view(in)), out) << in;
  std::string big(3000, '\xff');  // no line breaks, however long
  EXPECT_EQ(core::base64Encode(big).find('\n'), std::string::npos);
}

TEST(Codec, RandomUuidIsVersion4LowerCaseAndFresh) {
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto u = core::randomUuid();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SecretChars, Utf16BigEndianForTheStoreDigest) {
  core::SecretChars pw("aé€");
  EXPECT_EQ(pw.utf16BE(), (std::vector<std::uint8_t>{0x00, 0x61, 0x00, 0xE9, 0x20, 0xAC}));
  core::SecretChars moved(std::move(pw));
  EXPECT_EQ(moved.view(), "aé€");
  EXPECT_TRUE(pw.empty());  // NOLINT: moved-from is defined as empty
}

TEST(Text, WhitespaceTable) {
  struct Row {
    char32_t c;
    bool ws;
  } rows[] = {{U' ', true},      {U'\t', true},     {U'\n', true},     {0x0B, true},  {U'\r', true}, {0x1C, true},
              {0x1F, true},      {0x2028, true},    {0x2029, true},    {0x3000, true}, {0x1680, true}, {0x2000, true},
              {0x00A0, false},   {0x2007, false},   {0x202F, false},   {0x08, false}, {0x85, false}, {U'a', false},
              {0x200B, false}};
  for (auto r : rows) EXPECT_EQ(text::isPlatformWhitespace(r.c), r.ws) << std::hex << static_cast<unsigned>(r.c);
}

TEST(Text, CaseMappingNormalisationAndUtf) {
  EXPECT_EQ(text::toUpperUS("straße"), "STRASSE");
  EXPECT_EQ(text::toLowerUS("İ"), "i̇");  // full mapping of the US locale, not the Turkish one
  EXPECT_EQ(text::nfkd("ﬁ①é"), "fi1e\xCC\x81");
  std::string s = "a\xF0\x9F\x98\x80z";  // a supplementary character survives UTF-16 and back
  EXPECT_EQ(text::utf8ToUtf16(s).size(), 4u);
  EXPECT_EQ(text::utf16ToUtf8(text::utf8ToUtf16(s)), s);
  EXPECT_EQ(text::utf8ToUtf16("\xFF"), std::u16string(1, u'\uFFFD'));

  // ASCII text takes a short way; next to an "é" it goes through ICU, with the same result.
  for (int c = 0; c < 0x80; ++c) {
    std::string ascii(1, static_cast<char>(c));
    EXPECT_EQ(text::toUpperUS(ascii + "é"), text::toUpperUS(ascii) + "É") << c;
    EXPECT_EQ(text::toLowerUS(ascii + "É"), text::toLowerUS(ascii) + "é") << c;
    EXPECT_EQ(text::nfkd(ascii + "é"), text::nfkd(ascii) + "e\xCC\x81") << c;
  }
}

TEST(Text, ModifiedUtf8) {
  std::string s("a\0b\xF0\x9F\x98\x80", 7);
  auto m = text::toModifiedUtf8(s);
  // U+0000 as C0 80, the supplementary character as two three-byte surrogates.
  EXPECT_EQ(m, (std::vector<std::uint8_t>{'a', 0xC0, 0x80, 'b', 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
  EXPECT_EQ(text::fromModifiedUtf8(m.data(), m.size()), s);
  std::uint8_t bad[] = {0xE0, 0x80};
  EXPECT_THROW(text::fromModifiedUtf8(bad, 2), IOException);
}

namespace {
struct Expensive {
  std::atomic<int>* renders;
};
}  // namespace

template <>
struct fmt::formatter<Expensive> : fmt::formatter<std::string_view> {
  auto format(const Expensive& e, format_context& ctx) const {
    e.renders->fetch_add(1);
    return fmt::formatter<std::string_view>::format("rendered", ctx);
  }
};

TEST(Logging, NothingIsFormattedWhenDebugIsOff) {
  std::atomic<int> renders{0};
  auto& logger = log::LoggerFactory::getLogger("test.platform.quiet");
  {
    log::LogCapture capture({"test.platform.other"});
    logger.debug("value {}", Expensive{&renders});
    logger.debugWithFailure("with failure", std::make_exception_ptr(CertificateException("x")));
    EXPECT_EQ(renders.load(), 0);
    EXPECT_TRUE(capture.entries().empty());
  }
  {
    log::LogCapture capture({"test.platform.quiet"});
    logger.debug("value {}", Expensive{&renders});
    EXPECT_EQ(renders.load(), 1);
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "value rendered");
  }
  EXPECT_FALSE(logger.isDebugEnabled());  // the capture restored the level
}

TEST(Logging, LevelsFromPropertiesLongestPrefixWins) {
  auto& a = log::LoggerFactory::getLogger("test.props.a.Child");
  auto& b = log::LoggerFactory::getLogger("test.props.b");
  auto& nested = log::LoggerFactory::getLogger("test.props.a.Child$Builder");
  auto& lookalike = log::LoggerFactory::getLogger("test.props.abc");
  log::LoggerFactory::configure({{"app.log.level", "warn"},
                                 {"app.log.level.test.props", "debug"},
                                 {"app.log.level.test.props.b", "INFO"},
                                 {"app.log.level.test.props.a", "bogus"}},
                                "app.log.level");
  EXPECT_TRUE(a.isDebugEnabled());
  EXPECT_TRUE(nested.isDebugEnabled());
  EXPECT_TRUE(lookalike.isDebugEnabled());  // covered by "test.props", not by "test.props.a"
  EXPECT_FALSE(b.isDebugEnabled());
  EXPECT_FALSE(log::LoggerFactory::getLogger("other.name").isDebugEnabled());
  log::LoggerFactory::configure({{"app.log.level.test.props.a", "trace"}}, "app.log.level");
  EXPECT_TRUE(a.isTraceEnabled());
  EXPECT_FALSE(lookalike.isDebugEnabled());  // "test.props.a" does not cover "test.props.abc"
  log::LoggerFactory::configure({});
  EXPECT_FALSE(a.isDebugEnabled());
}

TEST(Logging, FailureIsAttachedWithItsCauses) {
  auto& logger = log::LoggerFactory::getLogger("test.platform.failure");
  log::LogCapture capture({"test.platform.failure"});
  auto failure = std::make_exception_ptr(
      KeyStoreException("outer", std::make_exception_ptr(IOException("inner"))));
  logger.debugWithFailure("Failed to add", failure);
  // Peer text with braces is written as it is, never taken as a format.
  logger.debug("{}", std::string("subject={} %s {0}"));
  logger.debugWithFailure("alias [{}]", nullptr);
  ASSERT_EQ(capture.texts().size(), 3u);
  EXPECT_EQ(capture.texts()[1], "subject={} %s {0}");
  EXPECT_EQ(capture.texts()[2], "alias [{}]");
  EXPECT_EQ(capture.texts()[0],
            "Failed to add\ntls::platform::KeyStoreException: outer\nCaused by: tls::platform::IOException: inner");
  EXPECT_EQ(capture.entries()[0].level, log::Level::DEBUG);
  EXPECT_EQ(capture.entries()[0].logger, "test.platform.failure");
}
