// The stand-in player's own logic, on segment images: its command line, its round-trip summary,
// its registry edits, its session's requests, and its movie played against the real poll cycle
// on the host double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_state.h"
#include "bridge/poll_cycle.h"
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/player_requests.h"
#include "participant/registry_edits.h"
#include "participant/slot_messages.h"
#include "player/movie.h"
#include "player/movie_options.h"
#include "player/player_session.h"
#include "player/round_trips.h"
#include "shared/command_line.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

using namespace vantrel::player;
using participant::acknowledge;
using participant::Arguments;
using participant::Call;
using participant::clearRegistryFill;
using participant::FillerPrefix;
using participant::fillRegistry;
using participant::listenOn;
using participant::messageWaiting;
using participant::OptionDefinition;
using participant::parseArguments;
using participant::parseInteger;
using participant::parseNumber;
using participant::parseRange;
using participant::PlayerObjects;
using participant::PlayerRequest;
using participant::postRequest;
using participant::readCall;
using participant::registryEnd;
using participant::RequestOffset;
using participant::writeCall;
using participant::writeFillers;
using Lines = std::vector<std::string>;

// --- command line -----------------------------------------------------------------------------

std::optional<Arguments> parse(std::vector<std::string> words, std::string& error) {
  static constexpr OptionDefinition Definitions[] = {
      {"count", true}, {"text", true}, {"quiet", false}};
  return parseArguments(words, Definitions, error);
}

TEST(CommandLine, SplitsOptionsFlagsAndPositionalWords) {
  std::string error;
  const auto arguments = parse(
      {"0x10", "--count", "3", "--text=a b", "--quiet", "--text", "--", "-5", "--", "--count"},
      error);
  ASSERT_TRUE(arguments) << error;
  EXPECT_EQ(arguments->last("count"), "3");
  EXPECT_EQ(arguments->all("text"), (Lines{"a b", "--"}));  // a value may look like an option
  EXPECT_TRUE(arguments->has("quiet"));
  EXPECT_FALSE(arguments->has("seed"));
  EXPECT_EQ(arguments->last("seed"), std::nullopt);
  // "-5" is a value, and after "--" nothing is an option.
  EXPECT_EQ(arguments->positional(), (Lines{"0x10", "-5", "--count"}));
}

TEST(CommandLine, RejectsWhatNoCommandCanMeanWithOneLine) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--seed", "1"}, "unknown option --seed"},
      {{"--count"}, "option --count needs a value"},
      {{"--quiet=yes"}, "option --quiet takes no value"},
  };
  for (const auto& [words, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse(words, error)) << message;
    EXPECT_EQ(error, message);
  }
}

TEST(CommandLine, NumbersAreWholeWordsOrNothing) {
  const std::pair<const char*, std::optional<std::int64_t>> integers[] = {
      {"0", 0},
      {"65535", 65535},
      {"0xA010", 0xA010},
      {"0XffFF", 0xFFFF},
      {"-12", -12},
      {"", {}},
      {"0x", {}},
      {"12a", {}},
      {"-", {}},
      {"--1", {}},
      {"+1", {}},
      {" 1", {}},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", {}},
      {"-9223372036854775808", INT64_MIN},
      {"-0x-1", {}},
  };
  for (const auto& [text, expected] : integers) EXPECT_EQ(parseInteger(text), expected) << text;

  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"10", 10.0}, {"2.5", 2.5}, {"0.25", 0.25}, {"", {}},      {".", {}},
      {"1e3", {}},  {"inf", {}},  {"-1", {}},     {"1.2.3", {}}, {"1 ", {}},
  };
  for (const auto& [text, expected] : numbers) EXPECT_EQ(parseNumber(text), expected) << text;

  EXPECT_EQ(parseRange("0:20"), (std::pair{0.0, 20.0}));
  EXPECT_EQ(parseRange("5:5"), (std::pair{5.0, 5.0}));
  for (const char* bad : {"20:0", "5", ":5", "5:", "a:b", "1:2:3"}) {
    EXPECT_EQ(parseRange(bad), std::nullopt) << bad;
  }
}

TEST(MovieOptionsFromArguments, TakesEachOptionAndRefusesValuesOutOfRange) {
  std::string error;
  const std::vector<std::string> words{
      "--count",           "7",     "--text",       "x",   "--text", "y",  "--poll", "0",
      "--random-interval", "2:9.5", "--time-limit", "1.5", "--seed", "42", "--quiet"};
  const auto arguments = parseArguments(words, movieOptionDefinitions(), error);
  ASSERT_TRUE(arguments) << error;
  const auto options = movieOptionsFrom(*arguments, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->count, 7);
  EXPECT_EQ(options->texts, (Lines{"x", "y"}));
  EXPECT_EQ(options->pollMs, 0);
  EXPECT_EQ(options->randomIntervalMs, (std::pair{2.0, 9.5}));
  EXPECT_EQ(options->timeLimitS, 1.5);
  EXPECT_EQ(options->seed, 42u);
  EXPECT_TRUE(options->quiet);

  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--count", "0"}, "--count wants a whole number from 1 to 1000000000, not '0'"},
      {{"--reply-timeout", "0"}, "--reply-timeout wants a number from 1 to 86400000, not '0'"},
      {{"--poll", "1001"}, "--poll wants a whole number from 0 to 1000, not '1001'"},
      {{"--interval", "-1"}, "--interval wants a number from 0 to 86400000, not '-1'"},
      {{"--random-interval", "9:2"}, "--random-interval wants MIN:MAX with MIN <= MAX, not '9:2'"},
      {{"--random-interval", "1:2", "--jitter", "3"},
       "--random-interval replaces --interval and --jitter; give one or the other"},
      {{"--text", std::string(256, 't')}, "--text is at most 255 bytes long"},
      {{"now"}, "unexpected argument 'now'"},
  };
  for (const auto& [bad, message] : refused) {
    const auto badArguments = parseArguments(bad, movieOptionDefinitions(), error);
    ASSERT_TRUE(badArguments) << error;
    EXPECT_FALSE(movieOptionsFrom(*badArguments, error)) << message;
    EXPECT_EQ(error, message);
  }
}

TEST(MovieOptionsFromArguments, NamesTheMovieItsCalleesAndItsMethods) {
  std::string error;
  const auto none = parseArguments({}, movieOptionDefinitions(), error);
  ASSERT_TRUE(none) << error;
  const auto defaults = movieOptionsFrom(*none, error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(defaults->name, "localhost:fromExe");
  EXPECT_EQ(defaults->calls, (Lines{"localhost:toExe"}));
  EXPECT_EQ(defaults->method, "swfSays");
  EXPECT_EQ(defaults->replyMethods, (Lines{"exeSays"}));
  EXPECT_FALSE(defaults->callsNamed);
  EXPECT_FALSE(defaults->replyMethodsNamed);

  const std::vector<std::string> words{"--name",         "app:in", "--call",         "a:x",
                                       "--call",         "b:y",    "--method",       "ask",
                                       "--reply-method", "tell",   "--reply-method", "say"};
  const auto arguments = parseArguments(words, movieOptionDefinitions(), error);
  ASSERT_TRUE(arguments) << error;
  const auto options = movieOptionsFrom(*arguments, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->name, "app:in");
  EXPECT_EQ(options->calls, (Lines{"a:x", "b:y"}));
  EXPECT_EQ(options->method, "ask");
  EXPECT_EQ(options->replyMethods, (Lines{"tell", "say"}));
  EXPECT_TRUE(options->callsNamed);
  EXPECT_TRUE(options->replyMethodsNamed);

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--name", ""}, "--name must not be empty"},
      {{"--call", "a", "--call", ""}, "--call must not be empty"},
      {{"--method", std::string(256, 'm')}, "--method is at most 255 bytes long"},
      {{"--reply-method", ""}, "--reply-method must not be empty"},
      {{"--name", std::string(256, 'n')}, "--name is at most 255 bytes long"},
  };
  for (const auto& [bad, message] : refused) {
    const auto badArguments = parseArguments(bad, movieOptionDefinitions(), error);
    ASSERT_TRUE(badArguments) << error;
    EXPECT_FALSE(movieOptionsFrom(*badArguments, error)) << message;
    EXPECT_EQ(error, message);
  }
  // A value of 255 bytes is a short string still.
  const std::vector<std::string> longestWords{"--call", std::string(255, 'c')};
  const auto longest = parseArguments(longestWords, movieOptionDefinitions(), error);
  ASSERT_TRUE(longest) << error;
  EXPECT_TRUE(movieOptionsFrom(*longest, error)) << error;
}

// --- round trips ------------------------------------------------------------------------------

TEST(RoundTripSummary, MinMedianAndNearestRankP99) {
  struct Case {
    const char* what;
    std::vector<double> values;
    double min, median, p99;
  };
  std::vector<double> hundred(100);
  for (int i = 0; i < 100; ++i) hundred[static_cast<std::size_t>(i)] = 100.0 - i;  // 100 .. 1
  std::vector<double> hundredAndOne = hundred;
  hundredAndOne.push_back(500);
  const Case cases[] = {
      {"one value", {4.5}, 4.5, 4.5, 4.5},
      {"two: the median is their mean", {3, 1}, 1, 2, 3},
      {"odd count, unsorted", {9, 1, 5}, 1, 5, 9},
      {"100 values: rank 99 is not the largest", hundred, 1, 50.5, 99},
      {"101 values: rank 100 of 101", hundredAndOne, 1, 51, 100},
  };
  for (const Case& c : cases) {
    const auto summary = summarize(c.values);
    ASSERT_TRUE(summary) << c.what;
    EXPECT_EQ(summary->min, c.min) << c.what;
    EXPECT_EQ(summary->median, c.median) << c.what;
    EXPECT_EQ(summary->p99, c.p99) << c.what;
  }
  EXPECT_FALSE(summarize({}));
}

// --- registry edits ---------------------------------------------------------------------------

TEST(RegistryEdits, AFilledRegistryRefusesEveryNameUntilTheFillIsCleared) {
  // Ends of the list to fill from: the empty list, and ends that leave the last pieces awkward
  // to split (just one filler entry, one 64-byte entry plus a remainder too short for a name).
  const std::int32_t ends[] = {RegistryStart,      RegistryStart + 100, RegistryLimit - 8,
                               RegistryLimit - 64, RegistryLimit - 65,  RegistryLimit - 71,
                               RegistryLimit - 72, RegistryLimit - 200};
  for (const std::int32_t end : ends) {
    HostDouble host;
    // "localhost:fromExe" first, then one name that runs up to the chosen end.
    putRegistry(host.segment, {"localhost:fromExe"});
    const auto afterPeer = static_cast<std::int32_t>(RegistryStart + PeerName.size() + 1);
    if (end > afterPeer) {
      putText(host.segment, static_cast<std::size_t>(afterPeer),
              std::string(static_cast<std::size_t>(end - afterPeer - 1), 'k'));
    }
    const std::int32_t listEnd = std::max(end, afterPeer);
    const ChannelScope scope{host.view(), host};
    ASSERT_EQ(registryEnd(), listEnd);

    const auto added = fillRegistry();
    ASSERT_TRUE(added) << end;
    EXPECT_GT(*added, 0) << end;
    EXPECT_EQ(registryEnd(), RegistryLimit) << end;  // the last filler's zero is at 0xFFFE
    EXPECT_EQ(host.segment[RegistryLimit - 1], 0) << end;
    EXPECT_EQ(findName(PeerName), -1) << end;
    {
      CycleOutput output;
      const ChannelScope printing{host.view(), host, output};
      EXPECT_FALSE(registerOwnName());
      EXPECT_EQ(output.text(), "Registering failed\n");
    }
    EXPECT_EQ(fillRegistry(), 0) << end;  // full already

    EXPECT_EQ(clearRegistryFill(), *added) << end;
    EXPECT_EQ(registryEnd(), listEnd) << end;
    EXPECT_EQ(findName(PeerName), -1) << end;
    EXPECT_TRUE(std::all_of(host.segment.begin() + listEnd, host.segment.end(), [](std::uint8_t b) {
      return b == 0;
    })) << end;
  }
}

TEST(RegistryEdits, AListEndingTooCloseToTheLimitCannotBeFilled) {
  HostDouble host;
  putText(host.segment, RegistryStart, std::string(RegistryLimit - 8 - RegistryStart, 'k'));
  const ChannelScope scope{host.view(), host};
  ASSERT_EQ(registryEnd(), RegistryLimit - 7);
  EXPECT_EQ(fillRegistry(), std::nullopt);
  EXPECT_EQ(registryEnd(), RegistryLimit - 7);
}

TEST(RegistryEdits, FillersOfAnyLengthLandOnTheLimitWithNoEmptyEntry) {
  struct Case {
    std::int32_t entryBytes;
    std::string_view prefix;
    std::int32_t from;
  };
  // 64 and the filler prefix are the player's; 18 and 2 with "localhost:" the benchmarks'.
  const Case cases[] = {
      {64, FillerPrefix, RegistryStart},      {64, FillerPrefix, RegistryLimit - 71},
      {18, "localhost:", RegistryStart + 34}, {18, "localhost:", RegistryLimit - 19},
      {2, "localhost:", RegistryStart},       {2, "localhost:", RegistryLimit - 3},
      {8, FillerPrefix, RegistryStart + 1},   {11, "localhost:", RegistryLimit - 11},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image(65536, 0xEE);  // not zero: the walk must meet no old zero
    const ChannelView view(image.data(), image.size());
    const auto written = writeFillers(view, c.from, c.entryBytes, c.prefix);
    ASSERT_TRUE(written) << c.entryBytes << " from " << c.from;
    // The bytes before from and from RegistryLimit on are left alone.
    EXPECT_EQ(image[static_cast<std::size_t>(c.from) - 1], 0xEE);
    EXPECT_EQ(image[RegistryLimit], 0xEE);
    EXPECT_EQ(image[RegistryLimit - 1], 0);

    // Every piece is entryBytes long but the last two, which make up the rest: none of them
    // shorter than the prefix with its zero (or two bytes), none as long as entryBytes and
    // such a piece together.
    const std::int32_t shortest =
        std::max(2, std::min(c.entryBytes, static_cast<std::int32_t>(c.prefix.size()) + 1));
    std::vector<std::int32_t> pieces;
    std::int32_t at = c.from;
    while (at < RegistryLimit) {
      const auto zero = std::find(image.begin() + at, image.end(), 0);
      const auto length = static_cast<std::int32_t>(zero - (image.begin() + at));
      ASSERT_GT(length, 0) << "an empty entry at " << at;
      const std::string name(image.begin() + at, zero);
      if (length >= static_cast<std::int32_t>(c.prefix.size())) {
        EXPECT_EQ(name.substr(0, c.prefix.size()), c.prefix) << at;
      }
      pieces.push_back(length + 1);
      at += length + 1;
    }
    EXPECT_EQ(at, RegistryLimit);
    const std::size_t count = pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 2 < count) {
        EXPECT_EQ(pieces[i], c.entryBytes) << c.entryBytes << " piece " << i;
      } else {
        EXPECT_GE(pieces[i], shortest) << c.entryBytes << " piece " << i;
        EXPECT_LT(pieces[i], c.entryBytes + shortest) << c.entryBytes << " piece " << i;
      }
    }
    EXPECT_EQ(static_cast<int>(count), *written);
  }
}

TEST(RegistryEdits, FillersNeedRoomForOneEntryInsideTheView) {
  std::vector<std::uint8_t> image(65536, 0);
  const ChannelView view(image.data(), image.size());
  EXPECT_EQ(writeFillers(view, RegistryLimit - 7, 64), std::nullopt);  // shorter than the prefix
  EXPECT_EQ(writeFillers(view, RegistryLimit - 1, 2, ""), std::nullopt);
  EXPECT_EQ(writeFillers(view, RegistryStart, 1), std::nullopt);
  std::vector<std::uint8_t> shortImage(RegistryLimit - 1, 0);
  EXPECT_EQ(writeFillers(ChannelView(shortImage.data(), shortImage.size()), RegistryStart, 64),
            std::nullopt);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(writeFillers(view, RegistryLimit - 2, 2, ""), 1);
}

TEST(RegistryEdits, ListeningAppendsOnceAndEndsTheListAfterTheName) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:toExe"});
  host.segment[RegistryStart + 16 + PeerName.size() + 1] = 'z';  // garbage after the new entry
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(listenOn(PeerName), RegistryStart + 16);
  EXPECT_EQ(registryEnd(), static_cast<std::int32_t>(RegistryStart + 16 + PeerName.size() + 1));
  EXPECT_EQ(listenOn(PeerName), -1);

  // The name, its zero and the zero that ends the list are 19 bytes; 18 are left.
  HostDouble full{RegistryStart + 18};
  const ChannelScope fullScope{full.view(), full};
  EXPECT_EQ(listenOn(PeerName), std::nullopt);
  EXPECT_EQ(full.segment[RegistryStart], 0);
}

TEST(RegistryEdits, AnEmptyRegistryOf64KiBTakesNamesUpToItsLastByte) {
  // An entry starts at 0xA010, and its zero may be the segment's last byte, 0xFFFF.
  constexpr std::size_t Longest = 0x10000 - 0xA010 - 1;
  static_assert(Longest == 24559);
  // With the zero alone, as the bridge writes its name: listed, and one byte more is cut off
  // by the view's end, matching nothing.
  for (const std::size_t length : {Longest, Longest + 1}) {
    HostDouble host;
    const std::string name(length, 'n');
    putText(host.segment, RegistryStart, name);
    const ChannelScope scope{host.view(), host};
    EXPECT_EQ(findName(name) == -1, length == Longest) << length;
  }
  // The stand-in's movie adds an empty entry after its name: one byte less.
  for (const std::size_t length : {Longest - 1, Longest}) {
    HostDouble host;
    const ChannelScope scope{host.view(), host};
    const std::string name(length, 'n');
    EXPECT_EQ(listenOn(name).has_value(), length == Longest - 1) << length;
    if (length == Longest - 1) {
      EXPECT_EQ(findName(name), -1);
      EXPECT_EQ(host.segment[0xFFFF], 0);
    }
  }
}

// --- the running player's session -------------------------------------------------------------

class RecordingObjects : public PlayerObjects {
 public:
  explicit RecordingObjects(HostDouble& host) : host_(host) {}
  void removeSegment() override {
    host_.calls.push_back("removeSegment()");
    host_.segmentExists = false;
  }

 private:
  HostDouble& host_;
};

TEST(PlayerSession, CarriesOutEachRequestInsteadOfTheWork) {
  struct Case {
    const char* what;
    PlayerRequest request;
    std::uint32_t argument;
    bool stops;
    double nextWorkAt;  // from when on the work runs again; < 0: never
  };
  const Case cases[] = {
      {"nothing asked", PlayerRequest::None, 0, false, 0},
      {"keep off", PlayerRequest::KeepOffLock, 250, false, 250},
      {"stop", PlayerRequest::Stop, 0, true, 0},
      {"remove the segment", PlayerRequest::RemoveSegment, 0, false, -1},
      {"unknown", static_cast<PlayerRequest>(77), 0, false, 0},
  };
  for (const Case& c : cases) {
    HostDouble host;
    RecordingObjects objects(host);
    Lines lines;
    PlayerSession session(host, objects, [&](const std::string& line) { lines.push_back(line); });
    {
      const ChannelScope scope{host.view(), host};
      postRequest(c.request, c.argument);
    }
    int worked = 0;
    const auto work = [&] { ++worked; };
    EXPECT_EQ(session.access(0, work), c.request == PlayerRequest::None) << c.what;
    EXPECT_EQ(getU32(host.segment, RequestOffset), 0u) << c.what;  // taken
    EXPECT_EQ(session.stopRequestTaken(), c.stops) << c.what;
    EXPECT_EQ(host.lockDepth, 0) << c.what;

    worked = 0;
    host.calls.clear();
    static_cast<void>(session.access(100, work));
    EXPECT_EQ(worked, c.nextWorkAt >= 0 && c.nextWorkAt <= 100 ? 1 : 0) << c.what;
    if (c.request == PlayerRequest::KeepOffLock) {
      EXPECT_TRUE(host.calls.empty()) << c.what;  // kept off means not even waiting
      EXPECT_TRUE(session.access(250, work)) << c.what;
    }
    if (c.request == PlayerRequest::RemoveSegment) {
      EXPECT_EQ(lines, (Lines{"request: segment removed, the lock stays"}));
    }
  }
}

TEST(PlayerSession, LetsGoOfItsViewAndHandleBeforeTheSegmentIsRemoved) {
  HostDouble host;
  RecordingObjects objects(host);
  PlayerSession session(host, objects, [](const std::string&) {});
  EXPECT_TRUE(session.access(0, [] {}));
  {
    const ChannelScope scope{host.view(), host};
    postRequest(PlayerRequest::RemoveSegment);
  }
  host.calls.clear();
  EXPECT_FALSE(session.access(1, [] {}));
  EXPECT_EQ(host.calls,
            (Lines{"WaitForSingleObject(lock,20)", "ReleaseMutex(lock)", "UnmapViewOfFile(view)",
                   "CloseHandle(segment)", "removeSegment()"}));
  session.detach();
  EXPECT_EQ(host.calls.back(), "CloseHandle(lock)");
}

// --- the movie against the real poll cycle ----------------------------------------------------

// A movie with its session and a bridge on one host double, its time starting at 0.
struct Stage {
  explicit Stage(MovieOptions options) {
    options.seed = 1;
    movie.emplace(options, 0, [this](const std::string& line) { lines.push_back(line); });
  }
  // The movie's loop at time now: advance, then one access.
  void look(double now) {
    movie->advance(now);
    static_cast<void>(session.access(now, [&] { movie->onSegment(now); }));
  }
  // One bridge cycle; its output is kept apart.
  void cycle() {
    host.written.clear();
    EXPECT_EQ(runCycle(host, state, host), CycleOk);
    bridgeOutput += host.written;
  }
  // From `from` until the movie is finished or `until`: a bridge cycle every 10 ms, and a look
  // every millisecond, right after the cycle when both fall on one. Returns when it stopped.
  double run(double from, double until) {
    double now = from;
    for (; now <= until && !movie->finished(now); ++now) {
      if (static_cast<long>(now) % 10 == 0) cycle();
      look(now);
    }
    return now;
  }

  HostDouble host;
  RecordingObjects objects{host};
  Lines lines;
  PlayerSession session{host, objects, [this](const std::string& line) { lines.push_back(line); }};
  std::optional<Movie> movie;
  BridgeState state;
  std::string bridgeOutput;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(MovieAgainstBridge, EveryCallIsAnsweredAndTimedFromItsWriting) {
  MovieOptions options;
  options.count = 3;
  options.texts = {"ping", "pong"};
  options.intervalMs = 5;
  Stage stage(options);
  const double end = stage.run(0, 1000);

  // The bridge registers on its cycle at 0, and the movie writes call 1 right after it; the
  // bridge answers on its cycle at 10. Calls 2 and 3 fall due 5 ms after each reply and are
  // answered on the next cycle, 5 ms later.
  EXPECT_EQ(stage.lines, (Lines{"listening: localhost:fromExe at A020h", "call 1/3: ping",
                                "reply 1/3: Ok from exe! (rtt 10.0 ms)", "call 2/3: pong",
                                "reply 2/3: Ok from exe! (rtt 5.0 ms)", "call 3/3: ping",
                                "reply 3/3: Ok from exe! (rtt 5.0 ms)"}));
  EXPECT_EQ(stage.movie->summaryLine(),
            "summary: 3 calls, 3 sent, 3 answered, 0 unanswered, rtt min 5.0 ms, median 5.0 ms, "
            "p99 10.0 ms");
  EXPECT_EQ(stage.movie->exitStatus(), 0);
  EXPECT_EQ(end, 31);  // done at the first look after the last reply
  EXPECT_EQ(occurrences(stage.bridgeOutput, "Message: ping\n"), 2u);
  EXPECT_EQ(occurrences(stage.bridgeOutput, "Message sent\n"), 3u);
  EXPECT_EQ(getU32(stage.host.segment, SizeOffset), 0u);  // the last reply acknowledged
  EXPECT_EQ(stage.host.lockDepth, 0);
}

TEST(MovieAgainstBridge, ATimedOutCallIsTakenBackAndNeverAnswered) {
  MovieOptions options;
  options.count = 2;
  options.replyTimeoutMs = 50;
  options.intervalMs = 20;
  Stage stage(options);
  stage.cycle();  // the bridge registers, then stalls
  for (double now = 0; now <= 55; ++now) stage.look(now);
  ASSERT_EQ(stage.lines, (Lines{"listening: localhost:fromExe at A020h", "call 1/2: hello 1",
                                "unanswered 1/2: no reply within 50 ms"}));

  // The bridge comes back with call 1 taken back: it must find nothing it could answer, or its
  // reply would come before call 2 and pass for call 2's.
  stage.run(56, 1000);
  EXPECT_EQ(stage.bridgeOutput.find("hello 1"), std::string::npos);
  EXPECT_EQ(occurrences(stage.bridgeOutput, "Message sent\n"), 1u);
  EXPECT_EQ(stage.lines.back(), "reply 2/2: Ok from exe! (rtt 10.0 ms)");
  EXPECT_EQ(stage.movie->summaryLine(),
            "summary: 2 calls, 2 sent, 1 answered, 1 unanswered, rtt min 10.0 ms, median 10.0 ms, "
            "p99 10.0 ms");
  EXPECT_EQ(stage.movie->exitStatus(), 1);
}

TEST(MovieAgainstBridge, ACallThatCannotGoOutSaysWhyWhenItsTimeIsUp) {
  struct Case {
    const char* what;
    bool bridgeRegistered;
    std::vector<const char*> foreignCall;  // addressee, domain, method; none when empty
    bool segmentExists;
    double listenAfterMs;
    std::string reason;
  };
  const Case cases[] = {
      {"no bridge", false, {}, true, 0, "localhost:toExe is not listening"},
      {"a call to someone else",
       true,
       {"localhost:other", "localhost", "x"},
       true,
       0,
       "the slot stayed taken"},
      {"a reply to the movie from another domain is not the movie's to take",
       true,
       {"localhost:fromExe", "another.domain", "exeSays"},
       true,
       0,
       "the slot stayed taken"},
      {"no segment", true, {}, false, 0, "the segment could not be reached"},
      {"the movie listens too late",
       true,
       {},
       true,
       40,
       "the movie does not listen on localhost:fromExe yet"},
  };
  for (const Case& c : cases) {
    MovieOptions options;
    options.count = 1;
    options.replyTimeoutMs = 30;
    options.listenAfterMs = c.listenAfterMs;
    Stage stage(options);
    if (c.bridgeRegistered) putRegistry(stage.host.segment, {"localhost:toExe"});
    if (!c.foreignCall.empty()) {
      putCall(stage.host.segment, c.foreignCall[0], c.foreignCall[1], c.foreignCall[2], "y", 5);
    }
    stage.host.segmentExists = c.segmentExists;
    double now = 0;
    for (; now < 100 && !stage.movie->finished(now); ++now) stage.look(now);
    EXPECT_EQ(now, 31) << c.what;  // done at the first look after the deadline
    EXPECT_EQ(stage.lines.back(), "unanswered 1/1: not sent, " + c.reason) << c.what;
    EXPECT_EQ(stage.movie->summaryLine(),
              "summary: 1 calls, 0 sent, 0 answered, 1 unanswered, rtt none")
        << c.what;
    EXPECT_EQ(stage.movie->exitStatus(), 1) << c.what;
    EXPECT_EQ(stage.host.lockDepth, 0) << c.what;
  }
}

TEST(MovieAgainstBridge, CallsWaitForTheMovieToListenUnlessToldOtherwise) {
  // Listening first, the movie's call goes out only once its reply can be delivered.
  MovieOptions options;
  options.count = 1;
  options.listenAfterMs = 100;
  Stage listening(options);
  listening.run(0, 1000);
  EXPECT_EQ(listening.lines, (Lines{"listening: localhost:fromExe at A020h", "call 1/1: hello 1",
                                    "reply 1/1: Ok from exe! (rtt 10.0 ms)"}));
  // The cycles at 0, 10, ..., 100, each before the movie's look in the same millisecond.
  EXPECT_EQ(occurrences(listening.bridgeOutput, "Recipient not connected\n"), 11u);
  EXPECT_LT(listening.bridgeOutput.find("Recipient not connected\n"),
            listening.bridgeOutput.find("Received: "));

  // Calling first, the bridge receives the call at once and its reply waits for the recipient.
  options.callBeforeListening = true;
  Stage calling(options);
  calling.run(0, 1000);
  EXPECT_EQ(calling.lines, (Lines{"call 1/1: hello 1", "listening: localhost:fromExe at A020h",
                                  "reply 1/1: Ok from exe! (rtt 110.0 ms)"}));
  EXPECT_GT(calling.bridgeOutput.rfind("Recipient not connected\n"),
            calling.bridgeOutput.find("Message: hello 1\n"));
  EXPECT_EQ(calling.movie->exitStatus(), 0);
}

// --- the movie with names of its own ----------------------------------------------------------

// Another program on the channel, played by the test between the movie's looks: it listens on
// its names, takes each call addressed to one of them and, told to, answers it with a call of
// its own to the movie.
struct Callee {
  std::vector<std::string> names;
  std::vector<Call> taken;
  std::optional<Call> answer;  // written once the call is taken, when the slot is free

  void play(Stage& stage) {
    const ChannelScope scope{stage.host.view(), stage.host};
    if (!messageWaiting()) return;
    const auto call = readCall();
    if (!call || std::find(names.begin(), names.end(), call->addressee) == names.end()) return;
    taken.push_back(*call);
    acknowledge();
    if (answer) {
      ASSERT_TRUE(writeCall(*answer));
    }
  }
};

TEST(MovieWithItsOwnNames, CallsEachNameInTurnAndTakesRepliesOfItsMethods) {
  MovieOptions options;
  options.name = "app:movie";
  options.calls = {"app:first", "app:second"};
  options.callsNamed = true;
  options.method = "ask";
  options.replyMethods = {"tell", "say"};
  options.replyMethodsNamed = true;
  options.count = 3;
  options.intervalMs = 5;
  Stage stage(options);
  putRegistry(stage.host.segment, {"app:first", "app:second"});
  Callee callee{{"app:first", "app:second"}, {}, Call{"app:movie", "localhost", "say", "done"}};
  double now = 0;
  for (; now < 1000 && !stage.movie->finished(now); ++now) {
    stage.look(now);
    if (static_cast<long>(now) % 4 == 3) callee.play(stage);
  }

  // Each call went to the next name, with the movie's method and domain; each answer, taken on
  // the look after it was written, answered the call outstanding. The callee plays at 3, 7, 11,
  // ...: call 1, written at 0, is answered at 4; call 2 falls due at 9 and is answered at 12;
  // call 3 falls due at 17 and is answered at 20.
  ASSERT_EQ(callee.taken.size(), 3u);
  const char* const addressees[] = {"app:first", "app:second", "app:first"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(callee.taken[i].addressee, addressees[i]) << i;
    EXPECT_EQ(callee.taken[i].domain, "localhost") << i;
    EXPECT_EQ(callee.taken[i].method, "ask") << i;
    EXPECT_EQ(callee.taken[i].argument, "hello " + std::to_string(i + 1)) << i;
  }
  EXPECT_EQ(stage.lines,
            (Lines{"listening: app:movie at A025h", "call 1/3 to app:first: hello 1",
                   "reply 1/3 (say): done (rtt 4.0 ms)", "call 2/3 to app:second: hello 2",
                   "reply 2/3 (say): done (rtt 3.0 ms)", "call 3/3 to app:first: hello 3",
                   "reply 3/3 (say): done (rtt 3.0 ms)"}));
  EXPECT_EQ(stage.movie->exitStatus(), 0);
  EXPECT_EQ(getU32(stage.host.segment, SizeOffset), 0u);  // the last answer acknowledged
  EXPECT_EQ(stage.host.lockDepth, 0);
}

TEST(MovieWithItsOwnNames, TakesOnlyCallsToItsNameFromLocalhostOfAMethodItDefines) {
  struct Case {
    const char* what;
    bool named;  // the movie on app:movie with the methods tell and say, or on its defaults
    std::string addressee, domain, method;
    bool taken;
  };
  const Case cases[] = {
      {"its name and one of its methods", true, "app:movie", "localhost", "tell", true},
      {"its name and its other method", true, "app:movie", "localhost", "say", true},
      {"a method it does not define", true, "app:movie", "localhost", "exeSays", false},
      {"another domain", true, "app:movie", "example.org", "tell", false},
      {"the name compared as bytes: a zero byte after it", true, std::string("app:movie\0", 10),
       "localhost", "tell", false},
      {"the name compared as bytes: another case", true, "app:Movie", "localhost", "tell", false},
      {"a call to someone else", true, "app:other", "localhost", "tell", false},
      {"the default name and method", false, "localhost:fromExe", "localhost", "exeSays", true},
      {"the default name, not its method", false, "localhost:fromExe", "localhost", "swfSays",
       false},
  };
  for (const Case& c : cases) {
    MovieOptions options;
    if (c.named) {
      options.name = "app:movie";
      options.replyMethods = {"tell", "say"};
      options.replyMethodsNamed = true;
    }
    options.count = 1;
    Stage stage(options);
    putCall(stage.host.segment, c.addressee, c.domain, c.method, "text", 77);
    stage.look(0);
    EXPECT_EQ(getU32(stage.host.segment, SizeOffset) == 0, c.taken) << c.what;
    const std::string late =
        c.named ? "late reply (" + c.method + "): text" : std::string("late reply: text");
    EXPECT_EQ(std::count(stage.lines.begin(), stage.lines.end(), late), c.taken ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace vantrel::testing
