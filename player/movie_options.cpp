#include "player/movie_options.h"

namespace vantrel::player {
using participant::Arguments;
using participant::OptionDefinition;
using participant::OptionReader;

namespace {

constexpr OptionDefinition Definitions[] = {
    {"count", true},
    {"text", true},
    {"interval", true},
    {"jitter", true},
    {"random-interval", true},
    {"reply-timeout", true},
    {"time-limit", true},
    {"poll", true},
    {"listen-after", true},
    {"call-before-listening", false},
    {"linger", true},
    {"quiet", false},
    {"seed", true},
    {"name", true},
    {"call", true},
    {"method", true},
    {"reply-method", true},
    {"open-living-lock", false},
    {"help", false},
    {"script", true},
    {"no-timing", false},
    {"timeout", true},
    {"settle", true},
    {"listed-within", true},
};

// What a script decides for itself, and so does not go with --script.
constexpr const char* OwnCallOptions[] = {
    "count",
    "text",
    "interval",
    "jitter",
    "random-interval",
    "reply-timeout",
    "time-limit",
    "listen-after",
    "call-before-listening",
    "linger",
    "seed",
    "name",
    "call",
    "method",
    "reply-method",
};
constexpr const char* ScriptOptions[] = {"no-timing", "timeout", "settle", "listed-within"};

// A day, in milliseconds: far beyond any sensible run, and small enough to add to a clock.
constexpr double LongestMs = 86'400'000;

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const OptionDefinition> movieOptionDefinitions() { return Definitions; }

std::optional<MovieOptions> movieOptionsFrom(const Arguments& arguments, std::string& error) {
  MovieOptions options;
  OptionReader read(arguments);
  read.integer("count", options.count, 1, 1'000'000'000);
  read.number("interval", options.intervalMs, 0, LongestMs);
  read.number("jitter", options.jitterMs, 0, LongestMs);
  read.range("random-interval", options.randomIntervalMs);
  read.number("reply-timeout", options.replyTimeoutMs, 1, LongestMs);
  read.number("time-limit", options.timeLimitS, 0, LongestMs / 1000);
  read.integer("poll", options.pollMs, 0, 1000);
  read.number("listen-after", options.listenAfterMs, 0, LongestMs);
  read.number("linger", options.lingerMs, 0, LongestMs);
  std::int64_t seed = -1;
  read.integer("seed", seed, 0, UINT32_MAX);
  if (seed >= 0) options.seed = static_cast<std::uint32_t>(seed);
  options.quiet = arguments.has("quiet");
  options.callBeforeListening = arguments.has("call-before-listening");
  options.openLivingLock = arguments.has("open-living-lock");
  if (const auto name = arguments.last("name")) options.name = *name;
  if (arguments.has("call")) {
    options.calls = arguments.all("call");
    options.callsNamed = true;
  }
  if (const auto method = arguments.last("method")) options.method = *method;
  if (arguments.has("reply-method")) {
    options.replyMethods = arguments.all("reply-method");
    options.replyMethodsNamed = true;
  }
  // Each goes into the segment as a short string, with its one length byte.
  const auto checkValue = [&read](const char* option, const std::string& value) {
    if (value.empty()) read.fail(std::string(option) + " must not be empty");
    if (value.size() > 255) read.fail(std::string(option) + " is at most 255 bytes long");
  };
  checkValue("--name", options.name);
  for (const std::string& call : options.calls) checkValue("--call", call);
  checkValue("--method", options.method);
  for (const std::string& method : options.replyMethods) checkValue("--reply-method", method);
  options.texts = arguments.all("text");
  for (const std::string& text : options.texts) {
    if (text.size() > 255) read.fail("--text is at most 255 bytes long");
  }
  if (options.randomIntervalMs && options.randomIntervalMs->second > LongestMs) {
    read.fail("--random-interval is at most a day long");
  }
  if (options.randomIntervalMs && (arguments.has("interval") || arguments.has("jitter"))) {
    read.fail("--random-interval replaces --interval and --jitter; give one or the other");
  }
  if (const auto script = arguments.last("script")) {
    options.script = *script;
    for (const char* option : OwnCallOptions) {
      if (arguments.has(option))
        read.fail(std::string("--") + option + " does not go with --script");
    }
  } else {
    for (const char* option : ScriptOptions) {
      if (arguments.has(option)) read.fail(std::string("--") + option + " goes with --script");
    }
  }
  options.timing = !arguments.has("no-timing");
  read.number("timeout", options.timeoutMs, 1, LongestMs);
  read.number("settle", options.settleMs, 0, LongestMs);
  read.number("listed-within", options.listedWithinMs, 0, LongestMs);
  if (!arguments.positional().empty()) {
    read.fail("unexpected argument '" + arguments.positional().front() + "'");
  }
  if (!read.ok()) {
    error = read.error();
    return std::nullopt;
  }
  return options;
}

}  // namespace vantrel::player
