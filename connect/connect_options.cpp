#include "connect/connect_options.h"

#include <algorithm>

#include "shared/command_line.h"

namespace vantrel::connect {
namespace {

constexpr participant::OptionDefinition Definitions[] = {
    {"domain", true},  {"accept", true}, {"method", true}, {"send-limit", true},
    {"backlog", true}, {"record", true}, {"help", false},  {"version", false},
};

// The send limit, in milliseconds: at least one, at most an hour.
constexpr std::int64_t MaxSendLimitMs = 3'600'000;

}  // namespace

const char* const HelpText =
    "usage: vantrel-connect [OPTIONS] NAME [-- COMMAND [ARGS...]]\n"
    "\n"
    "Listens on the connection name NAME with the player's local-connection channel\n"
    "and speaks JSON Lines: every call that reaches NAME, and every outcome, is one\n"
    "line on standard output; every line on standard input is a call to send, such as\n"
    "  {\"to\":\"localhost:fromExe\",\"method\":\"exeSays\",\"text\":\"Ok\",\"id\":7}\n"
    "With -- COMMAND, the command is started with its standard input reading the\n"
    "events and its standard output writing the calls, each line of which it must\n"
    "flush; the endpoint ends when it ends.\n"
    "\n"
    "options:\n"
    "  --domain D       the sender domain of the calls sent (default localhost)\n"
    "  --accept D       take calls from sender domain D; repeatable\n"
    "                   (default localhost)\n"
    "  --method M       take only calls of method M; repeatable (default: every one)\n"
    "  --send-limit MS  how long a call may wait to be sent and taken (default 5000)\n"
    "  --backlog N      how many events may wait for their reader; while that many\n"
    "                   wait, no more calls are taken (default 1024)\n"
    "  --record FILE    write the conversation to FILE (replaced), one JSON line per\n"
    "                   listing, call received and call sent with its outcome: a\n"
    "                   script for the stand-in player's movie to replay\n"
    "  --help           print this and end\n"
    "  --version        print the version and end\n"
    "\n"
    "Events: listening, no-player, player-gone, registry-full, call, ignored, sent,\n"
    "taken, unsent, error, notice. A value that is not UTF-8 travels as FIELD_hex, in\n"
    "hex. A call line may carry the \"player\" of a call event: it then goes only to\n"
    "that player.\n"
    "Exit status: 0 at the end of standard input; in handler mode the command's\n"
    "status (128+N for a command ended by signal N); 128+N for a stop by signal N\n"
    "(141: standard output's reader gone); 1 on failure; 2 for bad usage.\n";

std::optional<ConnectOptions> parseConnectOptions(std::span<const std::string> words,
                                                  std::string& error) {
  // Everything after the first "--" is the handler's, options included.
  const auto separator = std::find(words.begin(), words.end(), std::string("--"));
  ConnectOptions options;
  if (separator != words.end()) {
    options.command.assign(separator + 1, words.end());
    if (options.command.empty()) {
      error = "no command after --";
      return std::nullopt;
    }
  }
  const auto arguments = participant::parseArguments(
      words.subspan(0, static_cast<std::size_t>(separator - words.begin())), Definitions, error);
  if (!arguments) return std::nullopt;
  options.help = arguments->has("help");
  options.version = arguments->has("version");
  if (options.help || options.version) return options;

  if (arguments->positional().size() != 1) {
    error = arguments->positional().empty() ? "no connection name given"
                                            : "more than one connection name given";
    return std::nullopt;
  }
  EndpointOptions& endpoint = options.endpoint;
  endpoint.name = arguments->positional().front();
  if (const auto domain = arguments->last("domain")) endpoint.senderDomain = *domain;
  if (arguments->has("accept")) endpoint.acceptedDomains = arguments->all("accept");
  endpoint.methods = arguments->all("method");
  options.record = arguments->last("record");
  if (options.record && options.record->empty()) {
    error = "--record needs a file name";
    return std::nullopt;
  }

  std::int64_t limit = endpoint.sendTimeLimitMs;
  auto backlog = static_cast<std::int64_t>(options.backlog);
  participant::OptionReader reader(*arguments);
  reader.integer("send-limit", limit, 1, MaxSendLimitMs);
  reader.integer("backlog", backlog, 1, 1'000'000);
  if (!reader.ok()) {
    error = reader.error();
    return std::nullopt;
  }
  endpoint.sendTimeLimitMs = static_cast<std::uint32_t>(limit);
  options.backlog = static_cast<std::size_t>(backlog);

  for (const std::string* value : {&endpoint.name, &endpoint.senderDomain}) {
    if (value->size() > MaxValueBytes) {
      error = "\"" + *value + "\" is longer than " + std::to_string(MaxValueBytes) + " bytes";
      return std::nullopt;
    }
  }
  if (endpoint.name.empty()) {
    error = "the connection name is empty";
    return std::nullopt;
  }
  return options;
}

}  // namespace vantrel::connect
