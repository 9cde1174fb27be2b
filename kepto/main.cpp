// kepto: captures the certificate chains of servers and prints or exports them.
#include <cstdio>
#include <cstdlib>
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
  int status = nl::morvane::kepto::App::run(std::move(args), io);
  // Everything is written and every file closed by now. Ending without the clean-up at exit saves
  // OpenSSL freeing its algorithm stores, a twentieth of a short run; the system frees the memory.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
