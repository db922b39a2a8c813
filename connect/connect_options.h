// The command line of vantrel-connect:
//   vantrel-connect [OPTIONS] NAME [-- COMMAND [ARGS...]]
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantrel/endpoint.h"

namespace vantrel::connect {

struct ConnectOptions {
  EndpointOptions endpoint;
  std::vector<std::string> command;   // the handler and its arguments; empty: standard streams
  std::size_t backlog = 1024;         // how many events may wait for their reader
  std::optional<std::string> record;  // the file the conversation is recorded in
  bool help = false;
  bool version = false;
};

// What --help prints; the manual page describes each option named here.
extern const char* const HelpText;

// None, with error set, for an unknown option, a bad value, or no NAME.
std::optional<ConnectOptions> parseConnectOptions(std::span<const std::string> words,
                                                  std::string& error);

}  // namespace vantrel::connect
