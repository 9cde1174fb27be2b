// The command tree and the option rules, through the program's own entry with a client of the tests.
#include <gtest/gtest.h>

#include "kepto/App.hpp"
#include "kepto/cli/CommandTree.hpp"
#include "kepto/tests/support/FakeClient.hpp"

namespace nl::morvane::kepto::test {
namespace {

using cli::CommandLine;
using cli::CommandTree;
using command::PrintCommand;
using tls::platform::core::SecretChars;

// What one App::run left behind. The prompts are a copy of the fixture's whole list, so they
// include those of earlier calls in the same test unless it was cleared.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> prompts;
};

// The tree is built on the context inherited from CommandSetup; base classes are constructed
// before members, so the context exists by then.
class CommandLineTest : public ::testing::Test, protected CommandSetup {
 protected:
  CommandTree tree{context};
  std::vector<std::string> prompts;
  // What the reader hands back at a prompt; nullopt plays the part of input that ended before a
  // line was typed.
  std::optional<std::string> answer = "s3cret";

  // Records the prompt before looking at the answer, so a prompt that gets no value is counted
  // too. The lambda captures the fixture and must not outlive it.
  cli::SecretReader reader() {
    return [this](const std::string& prompt) -> std::optional<SecretChars> {
      prompts.push_back(prompt);
      if (!answer) return std::nullopt;
      return SecretChars(*answer);
    };
  }
  // Parses into the fixture's own tree, so a test can read the fields afterwards; the returned
  // reference points at a command inside that tree.
  command::Runnable& parse(const std::vector<std::string>& args) {
    return CommandLine::parse(tree.root(), args, reader());
  }

  // Takes the full way through App::run with fresh streams, so each outcome holds only its own
  // output. The fake network is shared: its calls and clients add up over several runs.
  Outcome run(const std::vector<std::string>& args) {
    Streams s;
    Outcome result;
    result.status = App::run(args, AppIo{s.out, s.err, reader(), network.factory()});
    result.out = s.out.str();
    result.err = s.err.str();
    result.prompts = prompts;
    return result;
  }
};

TEST_F(CommandLineTest, AcceptedCommandLinesFillTheFieldsOfTheirLeaf) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::string leaf;
    std::function<void(CommandTree&)> check;
  };
  // Between them the cases cover the ways to attach a value: as the next word, after '=', or
  // directly behind a short option, as in -fPem. Numbers may carry a sign (-5, +7) and reach up to
  // 2147483647, the largest 32-bit value; one more is among the rejected lines below.
  const std::vector<Case> cases = {
      {{"print", "-u", "https://a", "-u", "https://b"},
       "print",
       [](CommandTree& t) {
         EXPECT_EQ(t.print.sharedProperties.urls, (Args{"https://a", "https://b"}));
         EXPECT_EQ(t.print.format, PrintCommand::Format::X509);
         // Resolving the root is on unless asked otherwise: the bare --resolve-ca switches it off,
         // and =true or =FALSE sets the value that is written.
         EXPECT_TRUE(t.print.sharedProperties.resolveRootCa);
         EXPECT_FALSE(t.print.sharedProperties.timeoutInMilliseconds);
       }},
      {{"print", "-uhttps://a", "--url=https://b", "-u=https://c", "--url", "-x"},
       "print",
       [](CommandTree& t) {
         // The order of the command line is kept over all four spellings. print has no option -x,
         // so the word after --url is taken as its value; the rejected line "-u -t 5" shows that a
         // word naming an option of the command is not.
         EXPECT_EQ(t.print.sharedProperties.urls, (Args{"https://a", "https://b", "https://c", "-x"}));
       }},
      {{"print", "--resolve-ca", "-u", "x"},
       "print",
       [](CommandTree& t) { EXPECT_FALSE(t.print.sharedProperties.resolveRootCa); }},
      {{"print", "-u", "x", "--resolve-ca=true"},
       "print",
       [](CommandTree& t) { EXPECT_TRUE(t.print.sharedProperties.resolveRootCa); }},
      {{"print", "-u", "x", "--resolve-ca=FALSE"},
       "print",
       [](CommandTree& t) { EXPECT_FALSE(t.print.sharedProperties.resolveRootCa); }},
      {{"print", "-u", "x", "-f", "pem"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.format, PrintCommand::Format::PEM); }},
      {{"print", "-u", "x", "-fPem"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.format, PrintCommand::Format::PEM); }},
      {{"print", "-u", "x", "--format=x509"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.format, PrintCommand::Format::X509); }},
      {{"print", "-u", "x", "-t", "-5"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.sharedProperties.timeoutInMilliseconds, -5); }},
      {{"print", "-u", "x", "-t=500"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.sharedProperties.timeoutInMilliseconds, 500); }},
      {{"print", "-u", "x", "-t2147483647"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.sharedProperties.timeoutInMilliseconds, 2147483647); }},
      {{"print", "-u", "x", "--timeout=+7"},
       "print",
       [](CommandTree& t) { EXPECT_EQ(t.print.sharedProperties.timeoutInMilliseconds, 7); }},
      {{"export", "p12", "-u", "x"}, "pkcs12", [](CommandTree& t) { EXPECT_EQ(t.pkcs12.password.view(), "plomvard"); }},
      {{"export", "pkcs12", "-u", "x", "-p", "pw", "-d", "out/store"},
       "pkcs12",
       [](CommandTree& t) {
         EXPECT_EQ(t.pkcs12.password.view(), "pw");
         EXPECT_EQ(t.pkcs12.destination, "out/store");
       }},
      {{"export", "jks", "-u", "x", "--proxy-host", "h", "--proxy-port", "8080", "--proxy-user", "u"},
       "jks",
       [](CommandTree& t) {
         EXPECT_EQ(t.jks.sharedProperties.proxyHost, "h");
         EXPECT_EQ(t.jks.sharedProperties.proxyPort, 8080);
         EXPECT_EQ(t.jks.sharedProperties.proxyUser, "u");
         // Naming a proxy user does not ask for a password. Only --proxy-password does, which is
         // why the prompts are still empty after the last case.
         EXPECT_FALSE(t.jks.sharedProperties.proxyPassword);
         EXPECT_EQ(t.jks.password.view(), "plomvard");
       }},
      // Empty values are values: none of them takes the word after it.
      {{"export", "pkcs12", "-u", "", "--proxy-host=", "--proxy-user", "", "-p", "", "-d=", "--resolve-ca"},
       "pkcs12",
       [](CommandTree& t) {
         EXPECT_EQ(t.pkcs12.sharedProperties.urls, (Args{""}));
         EXPECT_EQ(t.pkcs12.sharedProperties.proxyHost, "");
         EXPECT_EQ(t.pkcs12.sharedProperties.proxyUser, "");
         EXPECT_EQ(t.pkcs12.password.view(), "");
         EXPECT_EQ(t.pkcs12.destination, "");
         EXPECT_FALSE(t.pkcs12.sharedProperties.resolveRootCa);
       }},
      {{"export", "der", "-u", "x", "-c"}, "der", [](CommandTree& t) { EXPECT_TRUE(t.der.combined); }},
      {{"export", "der", "-u", "x", "-c=false"}, "der", [](CommandTree& t) { EXPECT_FALSE(t.der.combined); }},
      {{"export", "pem", "-u", "x", "--combined=true", "--include-header"},
       "pem",
       [](CommandTree& t) {
         EXPECT_TRUE(t.pem.combined);
         // A bare boolean option gives the opposite of its default. includeHeader starts as true,
         // so --include-header leaves the headers out, while combined starts as false and is
         // switched on; the next case checks both defaults.
         EXPECT_FALSE(t.pem.includeHeader);
       }},
      {{"export", "pem", "-u", "x"},
       "pem",
       [](CommandTree& t) {
         EXPECT_FALSE(t.pem.combined);
         EXPECT_TRUE(t.pem.includeHeader);
         EXPECT_FALSE(t.pem.destination);
       }},
  };
  for (const auto& c : cases) {
    // A new tree for each case, since values parsed for one case would otherwise still be set when
    // a later one checks its defaults.
    CommandTree fresh(context);
    auto* leaf = &CommandLine::parse(fresh.root(), c.args, reader());
    const std::map<std::string, command::Runnable*> leaves = {{"print", &fresh.print},
                                                              {"pkcs12", &fresh.pkcs12},
                                                              {"jks", &fresh.jks},
                                                              {"der", &fresh.der},
                                                              {"pem", &fresh.pem}};
    // Compares addresses: the parser has to return the very command object of this tree. That also
    // shows that "p12" leads to the same object as "pkcs12".
    EXPECT_EQ(leaf, leaves.at(c.leaf)) << c.args.at(0) << " " << c.args.at(1);
    c.check(fresh);
  }
  EXPECT_TRUE(prompts.empty());
}

// Checks both ends of the prompt: a typed value lands in the field, and ended input becomes a
// usage error before any client is made.
TEST_F(CommandLineTest, TheProxyPasswordIsPromptedForAfterTheCommandLineIsAccepted) {
  // The option stands before the required -u, so the prompt cannot depend on the password option
  // coming last.
  auto& leaf = parse({"print", "--proxy-password", "-u", "x"});
  EXPECT_EQ(&leaf, &tree.print);
  EXPECT_EQ(prompts,
            std::vector<std::string>{
                "Enter value for --proxy-password (Password for authenticating the user for the given proxy): "});
  EXPECT_EQ(tree.print.sharedProperties.proxyPassword->view(), "s3cret");

  // run copies the whole list, so without this the count below would be 2 instead of 1.
  prompts.clear();
  answer.reset();
  auto ended = run({"export", "jks", "-u", "x", "--proxy-password"});
  EXPECT_EQ(ended.status, App::kUsageError);
  EXPECT_EQ(ended.err.substr(0, ended.err.find('\n')), "No value for '--proxy-password': input ended");
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(network.clients.empty());
}

TEST_F(CommandLineTest, RejectedCommandLinesGiveTheErrorAndTheUsageOfTheirCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::string usage;
  };
  // The usage shown is that of the deepest command reached, under its main name: "export p12" is
  // answered with the usage of "export pkcs12".
  const std::string print = "Usage: kepto print [OPTIONS]", top = "Usage: kepto SUBCOMMAND";
  // Errors about a known option use its long name even if the short one was typed, so "-t 12x"
  // complains about '--timeout'. Unknown options are quoted as typed but without their value, as
  // for --passwrd=secret. Long names cannot be abbreviated (--time), short ones cannot be bundled
  // (-cd), and numbers allow no blanks or hexadecimal. Positions count from 1 with the command as
  // the first word: in "print -u x --resolve-ca true" the stray word is number 5.
  const std::vector<Case> cases = {
      {{}, "Missing required subcommand", top},
      {{"export"}, "Missing required subcommand", "Usage: kepto export SUBCOMMAND"},
      {{"foo"}, "Unknown command: 'foo'", top},
      {{"export", "crt", "-u", "x"}, "Unknown command: 'crt'", "Usage: kepto export SUBCOMMAND"},
      {{"-h"}, "Unknown option: '-h'", top},
      {{"--help"}, "Unknown option: '--help'", top},
      {{"-u", "x", "print"}, "Unknown option: '-u'", top},
      {{"print", "-u", "x", "-h"}, "Unknown option: '-h'", print},
      {{"export", "pem", "--help", "-u", "x"}, "Unknown option: '--help'", "Usage: kepto export pem [OPTIONS]"},
      {{"print"}, "Missing required option: '--url=<url>'", print},
      {{"export", "p12", "-t", "5"}, "Missing required option: '--url=<url>'", "Usage: kepto export pkcs12 [OPTIONS]"},
      {{"print", "-u", "x", "-t", "12x"},
       "Invalid value for option '--timeout': '12x' is not a 32-bit decimal integer",
       print},
      {{"print", "-u", "x", "-t", "0x10"},
       "Invalid value for option '--timeout': '0x10' is not a 32-bit decimal integer",
       print},
      {{"print", "-u", "x", "-t", " 12"},
       "Invalid value for option '--timeout': ' 12' is not a 32-bit decimal integer",
       print},
      {{"print", "-u", "x", "-t", "2147483648"},
       "Invalid value for option '--timeout': '2147483648' is not a 32-bit decimal integer",
       print},
      {{"print", "-u", "x", "--proxy-port=80a"},
       "Invalid value for option '--proxy-port': '80a' is not a 32-bit decimal integer",
       print},
      {{"print", "-u", "x", "-f", "der"},
       "Invalid value for option '--format': expected one of PEM, X509 (any case) but was 'der'",
       print},
      {{"print", "-u", "x", "--resolve-ca=yes"},
       "Invalid value for option '--resolve-ca': expected true or false",
       print},
      {{"print", "-u", "x", "--resolve-ca", "true"}, "Unexpected argument at position 5", print},
      {{"print", "-u", "x", "--proxy-password", "secret"}, "Unexpected argument at position 5", print},
      {{"print", "-u", "x", "--proxy-password=secret"},
       "Option '--proxy-password' takes no value; give it alone and type the password at the prompt",
       print},
      {{"print", "-u", "x", "--passwrd=secret"}, "Unknown option: '--passwrd'", print},
      {{"print", "-u", "x", "-t", "1", "--timeout=2"}, "Option '--timeout' given more than once", print},
      {{"print", "-u", "x", "--resolve-ca", "--resolve-ca"}, "Option '--resolve-ca' given more than once", print},
      {{"print", "-u", "x", "-t"}, "Missing value for option '--timeout'", print},
      {{"print", "-u", "-t", "5"}, "Missing value for option '--url'", print},
      {{"print", "-u", "x", "--time", "5"}, "Unknown option: '--time'", print},
      {{"print", "-u", "x", "--", "y"}, "Unknown option: '--'", print},
      {{"print", "-u", "x", "-d", "y"}, "Unknown option: '-d'", print},
      {{"export", "der", "-u", "x", "-cd", "y"}, "Unknown option: '-cd'", "Usage: kepto export der [OPTIONS]"},
      {{"export", "pem", "-u", "x", "-p", "pw"}, "Unknown option: '-p'", "Usage: kepto export pem [OPTIONS]"},
      {{"export", "jks", "-u", "x", "-c"}, "Unknown option: '-c'", "Usage: kepto export jks [OPTIONS]"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    // The last word labels a failing case; back() on an empty vector is undefined, and the first
    // case has no words.
    std::string where = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, App::kUsageError) << where;
    EXPECT_EQ(r.out, "") << where;
    // Only the first line is the error. Without a newline, find returns npos and substr keeps the
    // whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error) << where;
    EXPECT_NE(r.err.find("\n\n"), std::string::npos) << where;
    // The newlines on both sides demand a complete line, so the usage of a subcommand cannot pass
    // for the top one.
    EXPECT_NE(r.err.find("\n" + c.usage + "\n"), std::string::npos) << r.err;
    // Several cases put "secret" where a password might be typed by mistake. Messages therefore
    // give a position or an option name instead of the word itself.
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(network.clients.empty());
  // Two of the rejected lines contain --proxy-password with a value. That no prompt appeared shows
  // that the whole line is judged before anything is asked.
  EXPECT_TRUE(prompts.empty());
}

TEST_F(CommandLineTest, SystemPropertiesAreTakenOutBeforeParsing) {
  // Only words of the form -Dkey=value with a key are taken, wherever they stand; the value may be
  // empty. "-Dnovalue" has no '=' and "-D=x" no key, so both stay for the parser.
  std::vector<std::string> args = {"-Dkepto.log.level=debug", "print", "-Dempty=", "-u", "x", "-Dnovalue", "-D=x"};
  auto properties = App::takeSystemProperties(args);
  EXPECT_EQ(properties, (std::map<std::string, std::string>{{"kepto.log.level", "debug"}, {"empty", ""}}));
  EXPECT_EQ(args, (std::vector<std::string>{"print", "-u", "x", "-Dnovalue", "-D=x"}));
  // App::run removes the properties itself, even from the middle of the line. The fake network
  // knows no chain for this address, and an empty chain still counts as success.
  EXPECT_EQ(run({"print", "-Dkepto.log.level=off", "-u", "https://x"}).status, App::kSuccess);
}

TEST_F(CommandLineTest, ExitStatusOfARun) {
  fixtures::Pki pki;
  network.chains["https://ok"] = {toPlatform(pki.root())};
  network.failing = {"https://down"};

  auto fine = run({"print", "-u", "https://ok", "-u", "https://timed-out"});
  EXPECT_EQ(fine.status, App::kSuccess);
  EXPECT_NE(fine.out.find("  * 0: https://timed-out\n"), std::string::npos);
  EXPECT_EQ(fine.err, "");

  auto failed = run({"print", "-u", "https://ok", "-u", "https://down"});
  EXPECT_EQ(failed.status, App::kCommandFailed);
  // The first address was fetched without trouble, yet nothing is printed: one failing address
  // costs the output of the whole run.
  EXPECT_EQ(failed.out, "");
  // The exception and its nested cause each take a line, with type name and message; the fake
  // client nests a ConnectException in the one it throws.
  EXPECT_EQ(failed.err,
            "nl::morvane::ssl::exception::GenericIOException: Failed getting certificate from: [https://down]\n"
            "Caused by: tls::platform::ConnectException: Connection refused\n");

  // The parser takes any text as an address. The blank is noticed only when the command runs, so
  // this is a failed command and not a usage error.
  auto badUri = run({"export", "der", "-u", "https://a b"});
  EXPECT_EQ(badUri.status, App::kCommandFailed);
  EXPECT_NE(badUri.err.find("Illegal character"), std::string::npos) << badUri.err;

  // 70000 fits a 32-bit integer and passes the parser, but ports end at 65535, so the command
  // refuses it.
  auto badPort = run({"print", "-u", "https://ok", "--proxy-host", "p", "--proxy-port", "70000"});
  EXPECT_EQ(badPort.status, App::kCommandFailed);
  EXPECT_NE(badPort.err.find("port out of range:70000"), std::string::npos) << badPort.err;

  // Standard output that takes nothing (a full disk): the run did not deliver its result.
  struct FullBuffer : std::streambuf {
    // The buffer has no put area, so each character ends up here, and returning eof sets the
    // stream's error state.
    int overflow(int) override { return traits_type::eof(); }
  } full;
  std::ostream unwritable(&full);
  std::ostringstream err;
  // Calls App::run directly because the run helper brings its own string streams, which always
  // accept output.
  EXPECT_EQ(App::run({"print", "-u", "https://ok"}, AppIo{unwritable, err, reader(), network.factory()}),
            App::kCommandFailed);
  EXPECT_EQ(err.str(), "Failed writing to the standard output\n");
}

}  // namespace
}  // namespace nl::morvane::kepto::test
