// TLS proxy rule files: exact bytes and the domain check.
#include <gtest/gtest.h>

#include "console/core/Rules.hpp"

namespace {

TEST(RuleFiles, NamesAndExactBytes) {
  EXPECT_EQ(qh::ruleTxtPath("VarnokWeb"), "/Quayhand/config/TLSProxy/conf/Dom_VarnokWeb.txt");
  EXPECT_EQ(qh::ruleConfPath("HTTPApplikation"), "/Quayhand/config/TLSProxy/conf/Dom_HTTPApplikation.conf");
  // the .txt keeps the letter case as typed, the rule matches in lower case
  EXPECT_EQ(qh::ruleTxtBytes("Web.Example-1.COM"), "Web.Example-1.COM\n");
  EXPECT_EQ(qh::ruleConfBytes("VarnokWeb", "Web.Example-1.COM"),
            "$HTTP[\"host\"] =~ \"web.example-1.com\" {\n"
            "proxy.server += ( \"\" => (( \"host\" => \"VarnokWeb\", \"port\" => \"80\" )) )\n"
            "}\n");
}

TEST(RuleFiles, DomainCheck) {
  struct Case {
    std::string typed;
    qh::DomainKind kind;
    std::string domain;
  };
  const Case cases[] = {
      {"", qh::DomainKind::Blank, ""},
      {"   \t ", qh::DomainKind::Blank, ""},
      // the files get the text as typed, blanks around it included
      {"  Shop.Example.org ", qh::DomainKind::Valid, "  Shop.Example.org "},
      {"a-1.b", qh::DomainKind::Valid, "a-1.b"},
      // anything that could leave the quoted string or add a line of configuration
      {"a\" {} #", qh::DomainKind::Invalid, ""},
      {"a.de\nproxy.server = ()", qh::DomainKind::Invalid, ""},
      {"a.de\\", qh::DomainKind::Invalid, ""},
      {"two words.de", qh::DomainKind::Invalid, ""},
      {"a.de;b", qh::DomainKind::Invalid, ""},
      {"\ta.de", qh::DomainKind::Invalid, ""},
      {"a.de\r", qh::DomainKind::Invalid, ""},
      {"müller.de", qh::DomainKind::Invalid, ""},
      {"$(id).de", qh::DomainKind::Invalid, ""},
  };
  for (const Case& c : cases) {
    const qh::DomainCheck r = qh::checkDomain(c.typed);
    EXPECT_EQ(r.kind, c.kind) << c.typed;
    EXPECT_EQ(r.domain, c.domain) << c.typed;
  }
}

}  // namespace
