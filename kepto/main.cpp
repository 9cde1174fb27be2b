// kepto: captures the certificate chains of servers and prints or exports them.
#include <iostream>
#include <string>
#include <vector>

#include "kepto/App.hpp"
#include "kepto/cli/SecretPrompt.hpp"
#include "kepto/command/LibraryClient.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  nl::morvane::kepto::AppIo io{std::cout, std::cerr,
                               [](const std::string& prompt) {
                                 return nl::morvane::kepto::cli::SecretPrompt::read(prompt, std::cin, std::cerr);
                               },
                               nl::morvane::kepto::command::libraryClientFactory()};
  return nl::morvane::kepto::App::run(std::move(args), io);
}
