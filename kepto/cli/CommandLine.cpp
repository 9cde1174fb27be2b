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
  std::map<const OptionDecl*, std::string> single;
  std::map<const OptionDecl*, std::vector<std::string>> list;
  std::map<const OptionDecl*, CLI::Option*> options;
};

// Declares the commands of the path with their options; the other sub-commands only by name, which
// is all their listing in a usage needs (and declaring all of them was most of the parser's time).
void declare(CLI::App& app, const CommandNode& node, RawValues* values, const std::vector<const CommandNode*>& path) {
  app.set_help_flag();
  app.description(node.description);
  for (const auto& decl : node.options) {
    std::string names = decl.shortName.empty() ? decl.longName : decl.shortName + "," + decl.longName;
    CLI::Option* option = nullptr;
    switch (decl.kind) {
      case Kind::TextList:
        option = values ? app.add_option(names, values->list[&decl], decl.description)
                        : app.add_option(names, decl.description);
        option->expected(1)->take_all();
        break;
      case Kind::Text:
      case Kind::Int32:
      case Kind::Choice:
        option = values ? app.add_option(names, values->single[&decl], decl.description)
                        : app.add_option(names, decl.description);
        break;
      case Kind::Flag:
      case Kind::Secret:
        option = app.add_flag(names)->description(decl.description);
        break;
    }
    if (!decl.label.empty()) option->type_name(decl.label);
    if (decl.required) option->required();
    if (values) values->options[&decl] = option;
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
  // from_chars takes the minus sign but not the plus sign, and reports a value out of range.
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) return std::nullopt;
  return value;
}

// The words of the leaf, checked one by one and written in one form ("--long=value", "--flag=true",
// "--secret") for CLI11. CLI11 alone would take "-t=5" as "=5", guess a free word after a flag to
// be its value, cluster "-cd", read "--" as the end of options, and repeat unmatched words (a
// password typed after --proxy-password) in its messages.
class LeafScanner {
 public:
  LeafScanner(const CommandNode& leaf, std::vector<const CommandNode*> path) : leaf_(leaf), path_(std::move(path)) {}

  std::vector<std::string> scan(const std::vector<std::string>& args, std::size_t first) {
    const OptionDecl* pending = nullptr;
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
        const OptionDecl* decl = byName(word.substr(0, equals));
        if (!decl) fail(fmt::format("Unknown option: '{}'", upToEquals(word)));
        if (equals == std::string::npos) {
          pending = take(*decl, std::nullopt);
        } else {
          take(*decl, word.substr(equals + 1));
        }
      } else if (word.size() >= 2 && word[0] == '-') {
        const OptionDecl* decl = byName(word.substr(0, 2));
        if (!decl) fail(fmt::format("Unknown option: '{}'", upToEquals(word)));
        if (word.size() == 2) {
          pending = take(*decl, std::nullopt);
        } else if (word[2] == '=') {
          take(*decl, word.substr(3));
        } else if (takesValue(decl->kind)) {
          take(*decl, word.substr(2));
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

  const OptionDecl* byName(std::string_view name) const {
    for (const auto& decl : leaf_.options) {
      if (name == decl.longName || (!decl.shortName.empty() && name == decl.shortName)) return &decl;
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
  void emit(const OptionDecl& decl, const std::string& value) {
    if (value.empty()) {
      out_.push_back(decl.longName);
      out_.push_back(value);
    } else {
      out_.push_back(decl.longName + "=" + value);
    }
  }

  // Writes the option out when it is complete; returns it when its value is the next word.
  const OptionDecl* take(const OptionDecl& decl, std::optional<std::string> value) {
    if (decl.kind != Kind::TextList && !seen_.insert(&decl).second) {
      fail(fmt::format("Option '{}' given more than once", decl.longName));
    }
    switch (decl.kind) {
      case Kind::Flag:
        if (!value) {
          value = decl.flagDefault ? "false" : "true";
        } else if (equalsIgnoreCase(*value, "true") || equalsIgnoreCase(*value, "false")) {
          value = equalsIgnoreCase(*value, "true") ? "true" : "false";
        } else {
          fail(fmt::format("Invalid value for option '{}': expected true or false", decl.longName));
        }
        out_.push_back(decl.longName + "=" + *value);
        return nullptr;
      case Kind::Secret:
        if (value) {
          fail(fmt::format("Option '{}' takes no value; give it alone and type the password at the prompt",
                           decl.longName));
        }
        out_.push_back(decl.longName);
        return nullptr;
      default:
        if (!value) return &decl;
        emit(decl, *value);
        return nullptr;
    }
  }

  const CommandNode& leaf_;
  std::vector<const CommandNode*> path_;
  std::vector<std::string> out_;
  std::set<const OptionDecl*> seen_;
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
    for (const auto& decl : leaf.options) {
      if (decl.required && values.options.at(&decl)->count() == 0) {
        throw ParseError(fmt::format("Missing required option: '{}={}'", decl.longName, decl.label), path);
      }
    }
    throw ParseError("Missing required option", path);
  } catch (const CLI::ParseError& failure) {
    throw ParseError(fmt::format("Invalid command line ({})", failure.get_name()), path);
  }

  std::vector<const OptionDecl*> secrets;
  for (const auto& decl : leaf.options) {
    CLI::Option* option = values.options.at(&decl);
    if (option->count() == 0) continue;
    switch (decl.kind) {
      case Kind::Text:
        decl.setText(values.single[&decl]);
        break;
      case Kind::TextList:
        for (const auto& value : values.list[&decl]) decl.setText(value);
        break;
      case Kind::Int32: {
        const std::string& raw = values.single[&decl];
        auto number = parseInt32(raw);
        if (!number) {
          throw ParseError(fmt::format("Invalid value for option '{}': '{}' is not a 32-bit decimal integer",
                                       decl.longName, TerminalText::escape(raw)),
                           path);
        }
        decl.setInt(*number);
        break;
      }
      case Kind::Choice: {
        const std::string& raw = values.single[&decl];
        auto match = std::find_if(decl.choices.begin(), decl.choices.end(),
                                  [&](const std::string& choice) { return equalsIgnoreCase(choice, raw); });
        if (match == decl.choices.end()) {
          throw ParseError(fmt::format("Invalid value for option '{}': expected one of {} (any case) but was '{}'",
                                       decl.longName, fmt::join(decl.choices, ", "), TerminalText::escape(raw)),
                           path);
        }
        decl.setText(*match);
        break;
      }
      case Kind::Flag:
        decl.setFlag(option->results().at(0) == "true");
        break;
      case Kind::Secret:
        secrets.push_back(&decl);
        break;
    }
  }
  for (const auto* decl : secrets) {
    auto secret = readSecret(fmt::format("Enter value for {} ({}): ", decl->longName, decl->description));
    if (!secret) throw ParseError(fmt::format("No value for '{}': input ended", decl->longName), path);
    decl->setSecret(std::move(*secret));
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
