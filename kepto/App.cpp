#include "kepto/App.hpp"

#include "kepto/cli/CommandTree.hpp"
#include "kepto/util/TerminalText.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/Logger.hpp"

namespace nl::morvane::kepto {

std::map<std::string, std::string> App::takeSystemProperties(std::vector<std::string>& args) {
  std::map<std::string, std::string> properties;
  std::vector<std::string> rest;
  for (auto& arg : args) {
    auto equals = arg.find('=');
    if (arg.rfind("-D", 0) == 0 && equals != std::string::npos && equals > 2) {
      properties[arg.substr(2, equals - 2)] = arg.substr(equals + 1);
    } else {
      rest.push_back(std::move(arg));
    }
  }
  args = std::move(rest);
  return properties;
}

int App::run(std::vector<std::string> args, const AppIo& io) {
  tls::platform::log::LoggerFactory::configure(takeSystemProperties(args), "kepto.log.level");

  command::CommandContext context{io.out, io.err, io.clientFactory};
  cli::CommandTree tree(context);
  command::Runnable* command = nullptr;
  try {
    command = &cli::CommandLine::parse(tree.root(), args, io.readSecret);
  } catch (const cli::ParseError& failure) {
    io.err << failure.what() << "\n\n" << cli::CommandLine::usage(failure.path());
    io.err.flush();
    return kUsageError;
  }

  try {
    command->run();
  } catch (const command::CommandFailure&) {
    return kCommandFailed;
  } catch (...) {
    io.out.flush();
    io.err << util::TerminalText::escape(tls::platform::fullTextForm(std::current_exception()), true) << "\n";
    io.err.flush();
    return kCommandFailed;
  }
  io.out.flush();
  if (!io.out) {
    // A report or listing that did not reach its reader (a full disk, a closed file) is no success.
    io.err << "Failed writing to the standard output\n";
    io.err.flush();
    return kCommandFailed;
  }
  return kSuccess;
}

}  // namespace nl::morvane::kepto
