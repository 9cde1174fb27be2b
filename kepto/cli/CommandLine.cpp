#include "kepto/cli/CommandLine.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "kepto/util/TerminalText.hpp"

namespace nl::morvane::kepto::cli {

namespace {

using util::TerminalText;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string upToEquals(std::string_view word) {
  return TerminalText::escape(word.substr(0, word.find('=')));
}

bool takesValue(Kind kind) {
  return kind == Kind::Text || kind == Kind::TextList || kind == Kind::Int32 || kind == Kind::Choice;
}

// Raw values as CLI11 stores them, one slot per option of the leaf.
struct RawValues {
  std::map<const OptionSpec*, std::string> single;
  std::map<const OptionSpec*, std::vector<std::string>> list;
  std::map<const OptionSpec*, CLI::Option*> options;
};

// Declares the commands of the path with their options; the other sub-commands only by name, which
// is all their listing in a usage needs (and declaring all of them was most of the parser's time).
void declare(CLI::App& app, const CommandNode& node, RawValues* values, const std::vector<const CommandNode*>& path) {
  app.set_help_flag();
  app.description(node.description);
  for (const auto& spec : node.options) {
    std::string names = spec.shortName.empty() ? spec.longName : spec.shortName + "," + spec.longName;
    CLI::Option* option = nullptr;
    switch (spec.kind) {
      case Kind::TextList:
        option = values ? app.add_option(names, values->list[&spec], spec.description)
                        : app.add_option(names, spec.description);
        option->expected(1)->take_all();
        break;
      case Kind::Text:
      case Kind::Int32:
      case Kind::Choice:
        option = values ? app.add_option(names, values->single[&spec], spec.description)
                        : app.add_option(names, spec.description);
        break;
      case Kind::Flag:
      case Kind::Secret:
        option = app.add_flag(names)->description(spec.description);
        break;
    }
    if (!spec.label.empty()) option->type_name(spec.label);
    if (spec.required) option->required();
    if (values) values->options[&spec] = option;
  }
  if (!node.subcommands.empty()) app.require_subcommand(1);
  for (const auto& sub : node.subcommands) {
    CLI::App* child = app.add_subcommand(sub.name, sub.description);
    for (const auto& alias : sub.aliases) child->alias(alias);
    if (std::find(path.begin(), path.end(), &sub) != path.end()) declare(*child, sub, values, path);
  }
}

const CommandNode* findSubcommand(const CommandNode& node, std::string_view word) {
  for (const auto& sub : node.subcommands) {
    if (sub.name == word || std::find(sub.aliases.begin(), sub.aliases.end(), word) != sub.aliases.end()) return &sub;
  }
  return nullptr;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (text.front() == '-') value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The words of the leaf, checked one by one and written in one form ("--long=value", "--flag=true",
// "--secret") for CLI11. CLI11 alone would take "-t=5" as "=5", guess a free word after a flag to
// be its value, cluster "-cd", read "--" as the end of options, and repeat unmatched words (a
// password typed after --proxy-password) in its messages.
class LeafScanner {
 public:
  LeafScanner(const CommandNode& leaf, std::vector<const CommandNode*> path) : leaf_(leaf), path_(std::move(path)) {}

  std::vector<std::string> scan(const std::vector<std::string>& args, std::size_t first) {
    const OptionSpec* pending = nullptr;
    for (std::size_t i = first; i < args.size(); ++i) {
      const std::string& word = args[i];
      if (pending) {
        if (isOptionWord(word)) fail(fmt::format("Missing value for option '{}'", pending->longName));
        emit(*pending, word);
        pending = nullptr;
        continue;
      }
      if (word == "--") fail("Unknown option: '--'");
      if (word.rfind("--", 0) == 0) {
        auto equals = word.find('=');
        const OptionSpec* spec = byName(word.substr(0, equals));
        if (!spec) fail(fmt::format("Unknown option: '{}'", upToEquals(word)));
        if (equals == std::string::npos) {
          pending = take(*spec, std::nullopt);
        } else {
          take(*spec, word.substr(equals + 1));
        }
      } else if (word.size() >= 2 && word[0] == '-') {
        const OptionSpec* spec = byName(word.substr(0, 2));
        if (!spec) fail(fmt::format("Unknown option: '{}'", upToEquals(word)));
        if (word.size() == 2) {
          pending = take(*spec, std::nullopt);
        } else if (word[2] == '=') {
          take(*spec, word.substr(3));
        } else if (takesValue(spec->kind)) {
          take(*spec, word.substr(2));
        } else {
          fail(fmt::format("Unknown option: '{}'", upToEquals(word)));  // short names do not cluster
        }
      } else {
        fail(fmt::format("Unexpected argument at position {}", i + 1));
      }
    }
    if (pending) fail(fmt::format("Missing value for option '{}'", pending->longName));
    return out_;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw ParseError(message, path_); }

  const OptionSpec* byName(std::string_view name) const {
    for (const auto& spec : leaf_.options) {
      if (name == spec.longName || (!spec.shortName.empty() && name == spec.shortName)) return &spec;
    }
    return nullptr;
  }

  bool isOptionWord(std::string_view word) const {
    if (byName(word)) return true;
    auto equals = word.find('=');
    if (equals == std::string_view::npos || word.rfind("--", 0) != 0) return false;
    return byName(word.substr(0, equals)) != nullptr;
  }

  // CLI11 reads "--name=" as a name without its value and takes the next word instead, so an
  // empty value goes to it as a word of its own.
  void emit(const OptionSpec& spec, const std::string& value) {
    if (value.empty()) {
      out_.push_back(spec.longName);
      out_.push_back(value);
    } else {
      out_.push_back(spec.longName + "=" + value);
    }
  }

  // Writes the option out when it is complete; returns it when its value is the next word.
  const OptionSpec* take(const OptionSpec& spec, std::optional<std::string> value) {
    if (spec.kind != Kind::TextList && !seen_.insert(&spec).second) {
      fail(fmt::format("Option '{}' given more than once", spec.longName));
    }
    switch (spec.kind) {
      case Kind::Flag:
        if (!value) {
          value = spec.flagDefault ? "false" : "true";
        } else if (equalsIgnoreCase(*value, "true") || equalsIgnoreCase(*value, "false")) {
          value = equalsIgnoreCase(*value, "true") ? "true" : "false";
        } else {
          fail(fmt::format("Invalid value for option '{}': expected true or false", spec.longName));
        }
        out_.push_back(spec.longName + "=" + *value);
        return nullptr;
      case Kind::Secret:
        if (value) {
          fail(fmt::format("Option '{}' takes no value; give it alone and type the password at the prompt",
                           spec.longName));
        }
        out_.push_back(spec.longName);
        return nullptr;
      default:
        if (!value) return &spec;
        emit(spec, *value);
        return nullptr;
    }
  }

  const CommandNode& leaf_;
  std::vector<const CommandNode*> path_;
  std::vector<std::string> out_;
  std::set<const OptionSpec*> seen_;
};

}  // namespace

command::Runnable& CommandLine::parse(const CommandNode& root, const std::vector<std::string>& args,
                                      const SecretReader& readSecret) {
  // The command words: each must name a sub-command of the command before it.
  std::vector<const CommandNode*> path{&root};
  std::size_t i = 0;
  while (!path.back()->subcommands.empty()) {
    if (i == args.size()) throw ParseError("Missing required subcommand", path);
    const std::string& word = args[i];
    if (!word.empty() && word[0] == '-') throw ParseError(fmt::format("Unknown option: '{}'", upToEquals(word)), path);
    const CommandNode* sub = findSubcommand(*path.back(), word);
    if (!sub) throw ParseError(fmt::format("Unknown command: '{}'", TerminalText::escape(word)), path);
    path.push_back(sub);
    ++i;
  }
  const CommandNode& leaf = *path.back();
  std::vector<std::string> leafWords = LeafScanner(leaf, path).scan(args, i);

  CLI::App app(root.description, root.name);
  RawValues values;
  declare(app, root, &values, path);

  std::vector<std::string> words(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  words.insert(words.end(), leafWords.begin(), leafWords.end());
  std::reverse(words.begin(), words.end());
  try {
    app.parse(words);
  } catch (const CLI::RequiredError&) {
    for (const auto& spec : leaf.options) {
      if (spec.required && values.options.at(&spec)->count() == 0) {
        throw ParseError(fmt::format("Missing required option: '{}={}'", spec.longName, spec.label), path);
      }
    }
    throw ParseError("Missing required option", path);
  } catch (const CLI::ParseError& failure) {
    throw ParseError(fmt::format("Invalid command line ({})", failure.get_name()), path);
  }

  std::vector<const OptionSpec*> secrets;
  for (const auto& spec : leaf.options) {
    CLI::Option* option = values.options.at(&spec);
    if (option->count() == 0) continue;
    switch (spec.kind) {
      case Kind::Text:
        spec.setText(values.single[&spec]);
        break;
      case Kind::TextList:
        for (const auto& value : values.list[&spec]) spec.setText(value);
        break;
      case Kind::Int32: {
        const std::string& raw = values.single[&spec];
        auto number = parseInt32(raw);
        if (!number) {
          throw ParseError(fmt::format("Invalid value for option '{}': '{}' is not a 32-bit decimal integer",
                                       spec.longName, TerminalText::escape(raw)),
                           path);
        }
        spec.setInt(*number);
        break;
      }
      case Kind::Choice: {
        const std::string& raw = values.single[&spec];
        auto match = std::find_if(spec.choices.begin(), spec.choices.end(),
                                  [&](const std::string& choice) { return equalsIgnoreCase(choice, raw); });
        if (match == spec.choices.end()) {
          throw ParseError(fmt::format("Invalid value for option '{}': expected one of {} (any case) but was '{}'",
                                       spec.longName, fmt::join(spec.choices, ", "), TerminalText::escape(raw)),
                           path);
        }
        spec.setText(*match);
        break;
      }
      case Kind::Flag:
        spec.setFlag(option->results().at(0) == "true");
        break;
      case Kind::Secret:
        secrets.push_back(&spec);
        break;
    }
  }
  for (const auto* spec : secrets) {
    auto secret = readSecret(fmt::format("Enter value for {} ({}): ", spec->longName, spec->description));
    if (!secret) throw ParseError(fmt::format("No value for '{}': input ended", spec->longName), path);
    spec->setSecret(std::move(*secret));
  }
  return *leaf.runnable;
}

std::string CommandLine::usage(const std::vector<const CommandNode*>& path) {
  CLI::App app(path.front()->description, path.front()->name);
  declare(app, *path.front(), nullptr, path);
  CLI::App* node = &app;
  std::string prefix;
  for (std::size_t depth = 1; depth < path.size(); ++depth) {
    prefix += (prefix.empty() ? "" : " ") + node->get_name();
    node = node->get_subcommand(path[depth]->name);
  }
  return node->help(prefix);
}

}  // namespace nl::morvane::kepto::cli
