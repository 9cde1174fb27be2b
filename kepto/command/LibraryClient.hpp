#pragma once

#include "kepto/command/CommandContext.hpp"

namespace nl::morvane::kepto::command {

// The client factory of the program: the library's certificate-extracting client.
ClientFactory libraryClientFactory();

}  // namespace nl::morvane::kepto::command
