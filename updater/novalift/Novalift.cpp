// Novalift: one update pass over the program folder, then exit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <curl/curl.h>

#include "updater/novalift/CurlHttpClient.hpp"
#include "updater/novalift/UpdateRoutinen.hpp"

#ifndef NOVALIFT_DEFAULT_BASE_URL
#error "NOVALIFT_DEFAULT_BASE_URL must be set at build time"
#endif

int main(int argc, char** argv) {
  using namespace UpdateRoutinen;
  std::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<std::string> args(argv + 1, argv + argc);
  updater::Clock clock;
  RealSleeper sleeper;
  ShellToolRunner tools;
  Runtime rt;
  rt.Clock = &clock;
  rt.Sleep = &sleeper;
  rt.Tools = &tools;
  rt.Console = &std::cout;
  rt.NewClient = [] { return UpdateEinstellungen::CurlHttpClient::Create(); };
  rt.GetEnv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  rt.DefaultBaseUrl = NOVALIFT_DEFAULT_BASE_URL;
  try {
    std::error_code ec;
    rt.WorkDir = std::filesystem::current_path(ec).string();
    if (rt.WorkDir.empty() || rt.WorkDir.back() != '/') rt.WorkDir += '/';
    std::string exePath = std::filesystem::read_symlink("/proc/self/exe").string();
    StartProgram(rt, exePath, args);
    RunPass(rt, args);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "Novalift: Laufzeitfehler 217: %s\n", e.what());
    return 217;
  }
  std::cout.flush();
  return 0;
}
