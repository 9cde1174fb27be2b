// Helvar: finishes an update that Novalift handed over because a program was in use. Takes no
// arguments; works in its working directory; always ends with exit status 0.
#include <thread>

#include "updater/helvar/ReplaceListedFiles.hpp"

int main() {
  const updater::Clock clock;
  updater::helvar::Env env;
  env.workDir = ".";
  env.clock = &clock;
  env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  updater::helvar::RunHelvar(env);
  return 0;
}
