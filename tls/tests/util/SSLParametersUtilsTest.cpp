#include "tls/util/SSLParametersUtils.hpp"

#include <gtest/gtest.h>

#include <optional>

using nl::morvane::ssl::util::SSLParametersUtils;
using tls::platform::ssl::SSLParameters;
using Names = std::optional<std::vector<std::string>>;

namespace {

enum class Auth { None, Want, Need };

SSLParameters parameters(Names ciphers, Names protocols, Auth auth = Auth::None) {
  SSLParameters p;
  p.setCipherSuites(std::move(ciphers));
  p.setProtocols(std::move(protocols));
  if (auth == Auth::Want) p.setWantClientAuth(true);
  if (auth == Auth::Need) p.setNeedClientAuth(true);
  return p;
}

struct MergeCase {
  const char* name;
  SSLParameters base;
  SSLParameters alternative;
  std::vector<std::string> excludedCiphers;
  std::vector<std::string> excludedProtocols;
  Names ciphers;
  Names protocols;
  bool need;
  bool want;
};

const std::vector<std::string> kXyz = {"X", "Y", "Z"};
const std::vector<std::string> kProtocols = {"TLSv1.3", "TLSv1.2"};

TEST(SSLParametersUtilsTest, MergeTable) {
  const MergeCase cases[] = {
      {"base arrays win when they hold entries",
       parameters(kXyz, {{"TLSv1.2"}}),
       parameters({{"A"}}, kProtocols),
       {},
       {},
       kXyz,
       {{"TLSv1.2"}},
       false,
       false},
      {"empty base arrays take the alternative's",
       parameters({{}}, {{}}),
       parameters({{"X", "Y"}}, kProtocols),
       {},
       {},
       {{"X", "Y"}},
       kProtocols,
       false,
       false},
      {"absent base arrays take the alternative's",
       parameters({}, {}),
       parameters({{"X", "Y"}}, kProtocols),
       {},
       {},
       {{"X", "Y"}},
       kProtocols,
       false,
       false},
      {"both absent stay absent", parameters({}, {}), parameters({}, {}), {}, {}, {}, {}, false, false},
      {"an exclusion filters in order",
       parameters(kXyz, kProtocols),
       parameters({{"A"}}, {{"TLSv1"}}),
       {"Y"},
       {"TLSv1.3"},
       {{"X", "Z"}},
       {{"TLSv1.2"}},
       false,
       false},
      {"exclusions are exact and case-sensitive",
       parameters(kXyz, kProtocols),
       parameters({{"A"}}, {{"TLSv1"}}),
       {"y", "X "},
       {"tlsv1.3"},
       kXyz,
       kProtocols,
       false,
       false},
      {"nothing left falls back to the alternative's whole array",
       parameters(kXyz, kProtocols),
       parameters({{"X", "Y", "Z", "W"}}, {{"TLSv1.3"}}),
       {"X", "Y", "Z"},
       {"TLSv1.3", "TLSv1.2"},
       {{"X", "Y", "Z", "W"}},
       {{"TLSv1.3"}},
       false,
       false},
      {"exclusions apply to the alternative's array when the base is empty",
       parameters({{}}, {}),
       parameters({{"X", "Y"}}, kProtocols),
       {"X"},
       {},
       {{"Y"}},
       kProtocols,
       false,
       false},
      {"base wants, alternative needs: need wins",
       parameters(kXyz, kProtocols, Auth::Want),
       parameters(kXyz, kProtocols, Auth::Need),
       {},
       {},
       kXyz,
       kProtocols,
       true,
       false},
      {"base needs",
       parameters(kXyz, kProtocols, Auth::Need),
       parameters(kXyz, kProtocols),
       {},
       {},
       kXyz,
       kProtocols,
       true,
       false},
      {"alternative wants",
       parameters(kXyz, kProtocols),
       parameters(kXyz, kProtocols, Auth::Want),
       {},
       {},
       kXyz,
       kProtocols,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SSLParameters merged = SSLParametersUtils::merge(c.base, c.alternative, c.excludedCiphers, c.excludedProtocols);
    EXPECT_EQ(merged.getCipherSuites(), c.ciphers);
    EXPECT_EQ(merged.getProtocols(), c.protocols);
    EXPECT_EQ(merged.getNeedClientAuth(), c.need);
    EXPECT_EQ(merged.getWantClientAuth(), c.want);
  }
}

TEST(SSLParametersUtilsTest, CopyKeepsArraysAndFlagsAndIsIndependent) {
  const struct {
    Auth auth;
    bool need;
    bool want;
  } flags[] = {{Auth::None, false, false}, {Auth::Want, false, true}, {Auth::Need, true, false}};
  for (const auto& f : flags) {
    SSLParameters source = parameters(kXyz, kProtocols, f.auth);
    SSLParameters copy = SSLParametersUtils::copy(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.getNeedClientAuth(), f.need);
    EXPECT_EQ(copy.getWantClientAuth(), f.want);
    copy.setCipherSuites(std::vector<std::string>{"Q"});
    EXPECT_EQ(source.getCipherSuites(), Names(kXyz));
  }
  SSLParameters absent = SSLParametersUtils::copy(parameters({}, {{}}));
  EXPECT_FALSE(absent.getCipherSuites());
  EXPECT_EQ(absent.getProtocols(), Names(std::vector<std::string>{}));
}

}  // namespace
