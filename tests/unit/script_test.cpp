// The movie's scripts: reading them (every line's faults named by line), comparing texts, and
// a replay against a native side played on a segment image, step by step in milliseconds.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "participant/registry_edits.h"
#include "participant/slot_messages.h"
#include "player/movie_options.h"
#include "player/movie_script.h"
#include "player/script_replay.h"
#include "shared/command_line.h"
#include "tests/support/host_double.h"

namespace vantrel::testing {
namespace {

using namespace vantrel::player;
using participant::Call;
using Lines = std::vector<std::string>;

// A recording as vantrel-connect writes it: a movie on app:movie calling app:native.
const char* const Recording =
    R"({"event":"listening","ms":0,"name":"app:native"}
{"event":"call","ms":10,"to":"app:native","domain":"localhost","method":"ask","text":"one"}
{"event":"send","ms":11,"to":"app:movie","method":"tell","text":"one","outcome":"taken"}
{"event":"send","ms":12,"to":"app:gone","method":"tell","text":"x","outcome":"unsent","reason":"not-listening"}
{"event":"call","ms":40,"to":"app:native","domain":"localhost","method":"ask","text_hex":"fffe"}
{"event":"send","ms":41,"to":"app:movie","method":"tell","text_hex":"fffe","outcome":"taken"}
)";

TEST(ScriptReading, ARecordingIsAScriptOfCallsAndExpectedSends) {
  const ScriptReading reading = readScript(Recording);
  ASSERT_TRUE(reading.script) << reading.line << ": " << reading.problem;
  const Script& script = *reading.script;
  EXPECT_EQ(script.native, "app:native");
  EXPECT_EQ(script.nativeLine, 1u);
  // The unsent send is not expected; the hexadecimal values are bytes.
  ASSERT_EQ(script.steps.size(), 4u);
  const ScriptStep& first = script.steps[0];
  EXPECT_EQ(first.kind, ScriptStep::Kind::Call);
  EXPECT_EQ(first.line, 2u);
  EXPECT_EQ(first.ms, 10);
  EXPECT_EQ(first.to, "app:native");
  EXPECT_EQ(first.domain, "localhost");
  EXPECT_EQ(first.method, "ask");
  EXPECT_EQ(first.text, "one");
  EXPECT_EQ(script.steps[1].kind, ScriptStep::Kind::Expect);
  EXPECT_EQ(script.steps[1].to, "app:movie");
  EXPECT_EQ(script.steps[2].line, 5u);
  EXPECT_EQ(script.steps[2].text, "\xff\xfe");
  EXPECT_EQ(script.steps[3].line, 6u);
  EXPECT_EQ(script.steps[3].text, "\xff\xfe");
  EXPECT_EQ(script.steps[3].match, TextMatch::Exact);
}

TEST(ScriptReading, AHandWrittenScriptMayLeaveOutTimesDomainsAndOutcomes) {
  const ScriptReading reading = readScript(
      "\r\n{\"event\":\"listening\",\"name\":\"n\"}\r\n\n"
      "{\"event\":\"call\",\"ms\":5,\"to\":\"n\",\"method\":\"m\",\"text\":\"\"}\r\n"
      "{\"event\":\"send\",\"to\":\"me\",\"method\":\"r\",\"match\":\"any\"}\n"
      "{\"event\":\"send\",\"to\":\"me\",\"method\":\"r\",\"text\":\"a+\",\"match\":\"regex\"}\n"
      "{\"event\":\"listening\",\"ms\":9,\"name\":\"n\",\"offset\":1}");
  ASSERT_TRUE(reading.script) << reading.line << ": " << reading.problem;
  const auto& steps = reading.script->steps;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(reading.script->nativeLine, 2u);
  EXPECT_EQ(steps[0].domain, "localhost");
  EXPECT_EQ(steps[0].line, 4u);
  EXPECT_EQ(steps[1].ms, 5);  // the line before's
  EXPECT_EQ(steps[1].match, TextMatch::Any);
  EXPECT_EQ(steps[2].match, TextMatch::Regex);
}

TEST(ScriptReading, NamesTheFirstLineThatIsNotValidAndWhy) {
  const std::string listed = "{\"event\":\"listening\",\"name\":\"n\"}\n";
  const std::string call = R"("event":"call","to":"n","method":"m")";
  struct Case {
    std::string script;
    std::size_t line;
    std::string problem;
  };
  const Case cases[] = {
      {"", 0, "no listening line: the native side's name is not given"},
      {"\n\nnot json\n", 3, "not JSON"},
      {"[1]", 1, "not a JSON object"},
      {"{}", 1, "no \"event\" field"},
      {"{\"event\":7}", 1, "\"event\" is not a string"},
      {listed + "{\"event\":\"sent\"}", 2, "the event \"sent\" is none of listening, call, send"},
      {"{" + call + ",\"text\":\"t\"}", 1, "a call before the listening line"},
      {listed + "{\"event\":\"listening\",\"name\":\"o\"}", 2, "a listening line names o, not n"},
      {"{\"event\":\"listening\",\"name\":\"\"}", 1, "\"name\" is empty"},
      {listed + "{" + call + "}", 2, "no \"text\" field"},
      {listed + "{" + call + ",\"text\":1}", 2, "\"text\" is not a string"},
      {listed + "{" + call + ",\"text\":\"a\",\"text_hex\":\"61\"}", 2,
       "both \"text\" and \"text_hex\" given"},
      {listed + "{" + call + ",\"text_hex\":\"6\"}", 2,
       "\"text_hex\" is not hexadecimal digits in pairs"},
      {listed + "{" + call + ",\"text\":\"" + std::string(256, 'x') + "\"}", 2,
       "\"text\" is longer than 255 bytes"},
      {listed + "{\"event\":\"call\",\"to\":\"\",\"method\":\"m\",\"text\":\"\"}", 2,
       "\"to\" is empty"},
      {listed + "{" + call + ",\"text\":\"\",\"ms\":-1}", 2,
       "\"ms\" is not a number of milliseconds, 0 or more"},
      {listed + "{" + call + ",\"text\":\"\",\"ms\":\"5\"}", 2,
       "\"ms\" is not a number of milliseconds, 0 or more"},
      {listed + "{" + call + ",\"text\":\"\",\"ms\":5}\n{" + call + ",\"text\":\"\",\"ms\":4}", 3,
       "\"ms\" goes back, to before the line before's"},
      {listed + R"({"event":"send","to":"n","method":"m","text":"","outcome":"lost"})", 2,
       "the outcome \"lost\" is neither taken nor unsent"},
      {listed + R"({"event":"send","to":"n","method":"m","text":"","match":"glob"})", 2,
       "the match \"glob\" is none of exact, regex, any"},
      {listed + R"({"event":"send","to":"n","method":"m","text_hex":"61","match":"regex"})", 2,
       "a regex match with no \"text\" field"},
      {listed + R"({"event":"send","to":"n","method":"m"})", 2, "no \"text\" field"},
  };
  for (const Case& c : cases) {
    const ScriptReading reading = readScript(c.script);
    EXPECT_FALSE(reading.script) << c.script;
    EXPECT_EQ(reading.line, c.line) << c.script;
    EXPECT_EQ(reading.problem, c.problem) << c.script;
  }
  // A pattern that is not one is named with the matcher's own words.
  const ScriptReading bad =
      readScript(listed + R"({"event":"send","to":"n","method":"m","text":"(","match":"regex"})");
  EXPECT_EQ(bad.line, 2u);
  EXPECT_EQ(bad.problem.rfind("\"text\" is not a regular expression: ", 0), 0u) << bad.problem;
}

TEST(ScriptComparison, ExactlyByAWholeRegularExpressionOrAnything) {
  struct Case {
    const char* send;  // the fields after to and method
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {R"("text":"you said: one")", "you said: one", true},
      {R"("text":"you said: one")", "you said: one ", false},
      {R"("text":"you said: one")", "You said: one", false},
      {R"("text_hex":"fffe")", "\xff\xfe", true},
      {R"("text":"you said: .+","match":"regex")", "you said: two words", true},
      // The whole text, not a part of it.
      {R"("text":"said","match":"regex")", "you said: one", false},
      {R"("text":"[0-9]{3}","match":"regex")", "123", true},
      {R"("text":"[0-9]{3}","match":"regex")", "1234", false},
      // On the text's UTF-8 bytes: "é" is two of them.
      {R"("text":"caf..","match":"regex")", "caf\xc3\xa9", true},
      {R"("match":"any")", "", true},
      {R"("match":"any","text":"ignored")", "\x01 anything", true},
  };
  for (const Case& c : cases) {
    const ScriptReading reading = readScript(
        "{\"event\":\"listening\",\"name\":\"n\"}\n{\"event\":\"send\",\"to\":\"m\","
        "\"method\":\"r\"," +
        std::string(c.send) + "}");
    ASSERT_TRUE(reading.script) << c.send << ": " << reading.problem;
    EXPECT_EQ(textMatches(reading.script->steps.at(0), c.text), c.matches) << c.send;
  }
}

TEST(ScriptOptions, GoWithTheScriptAloneAndTheMoviesOwnCallsNot) {
  const auto read = [](std::vector<std::string> words, std::string& error) {
    const auto arguments = participant::parseArguments(words, movieOptionDefinitions(), error);
    return arguments ? movieOptionsFrom(*arguments, error) : std::nullopt;
  };
  std::string error;
  const auto options = read({"--script", "s.jsonl", "--no-timing", "--timeout", "10", "--settle",
                             "0", "--listed-within", "5", "--poll", "2", "--quiet"},
                            error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->script, "s.jsonl");
  EXPECT_FALSE(options->timing);
  EXPECT_EQ(options->timeoutMs, 10);
  EXPECT_EQ(options->settleMs, 0);
  EXPECT_EQ(options->listedWithinMs, 5);
  const auto defaults = read({"--script", "s.jsonl"}, error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_TRUE(defaults->timing);
  EXPECT_EQ(defaults->timeoutMs, 2000);
  EXPECT_EQ(defaults->settleMs, 500);

  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--script", "s", "--count", "3"}, "--count does not go with --script"},
      {{"--script", "s", "--call", "a"}, "--call does not go with --script"},
      {{"--no-timing"}, "--no-timing goes with --script"},
      {{"--settle", "5"}, "--settle goes with --script"},
      {{"--script", "s", "--timeout", "0"}, nullptr},
  };
  for (const auto& [words, why] : refused) {
    error.clear();
    EXPECT_FALSE(read(words, error)) << words.back();
    if (why != nullptr) {
      EXPECT_EQ(error, why);
    }
  }
}

// --- a replay against a native side on a segment image -----------------------------------

// The native side: listed on app:native from listAt on; takes each call to it, and answers
// each with answer(text) to app:movie (none: no answer), one answer per call, as soon as the
// slot is free.
struct Native {
  double listAt = 0;
  std::function<std::vector<std::string>(const std::string&)> answer;
  std::vector<std::string> pending;
  std::vector<std::pair<double, std::string>> taken;  // when, and the text

  void play(double now) {
    if (now < listAt) return;
    static_cast<void>(participant::listenOn("app:native"));
    if (participant::messageWaiting()) {
      const auto call = participant::readCall();
      if (call && call->addressee == "app:native") {
        participant::acknowledge();
        taken.emplace_back(now, call->argument);
        for (std::string& text : answer(call->argument)) pending.push_back(std::move(text));
      }
      return;
    }
    if (!pending.empty() &&
        participant::writeCall(Call{"app:movie", "localhost", "tell", pending.front()})) {
      pending.erase(pending.begin());
    }
  }
};

struct ReplayRun {
  Lines lines;
  std::string summary;
  int status = -1;
  double endedAt = 0;
};

// Each millisecond from 0: the replay's look, then the native side's, on one segment.
ReplayRun replay(const std::string& text, Native native, ReplayOptions options = {},
                 std::vector<std::pair<double, std::string>>* taken = nullptr) {
  const ScriptReading reading = readScript(text);
  EXPECT_TRUE(reading.script) << reading.problem;
  ReplayRun run;
  if (!reading.script) return run;
  HostDouble host;
  ScriptReplay played(*reading.script, options, 0,
                      [&run](const std::string& line) { run.lines.push_back(line); });
  double now = 0;
  for (; now < 60000 && !played.finished(now); ++now) {
    played.advance(now);
    const ChannelScope scope{host.view(), host};
    played.onSegment(now);
    native.play(now);
  }
  run.summary = played.summaryLine();
  run.status = played.exitStatus();
  run.endedAt = now;
  if (taken != nullptr) *taken = native.taken;
  return run;
}

const char* const ThreeCalls =
    R"({"event":"listening","ms":0,"name":"app:native"}
{"event":"call","ms":10,"to":"app:native","domain":"localhost","method":"ask","text":"one"}
{"event":"send","ms":12,"to":"app:movie","method":"tell","text":"said one","outcome":"taken"}
{"event":"call","ms":100,"to":"app:native","domain":"localhost","method":"ask","text":"two"}
{"event":"send","ms":102,"to":"app:movie","method":"tell","text":"said two","outcome":"taken"}
{"event":"call","ms":200,"to":"app:native","domain":"localhost","method":"ask","text":"three"}
{"event":"send","ms":202,"to":"app:movie","method":"tell","text":"said three","outcome":"taken"}
)";

std::vector<std::string> saying(const std::string& text) { return {"said " + text}; }

TEST(ScriptReplay, PlaysTheCallsAtTheirTimesFromTheListingAndFindsEveryAnswer) {
  std::vector<std::pair<double, std::string>> taken;
  const ReplayRun run = replay(ThreeCalls, Native{50, saying, {}, {}}, {}, &taken);
  EXPECT_EQ(
      run.lines,
      (Lines{"listening: app:movie at A010h", "  line 1: listening app:native",
             "  line 2: call app:native ask \"one\"", "  line 3: send app:movie tell \"said one\"",
             "  line 4: call app:native ask \"two\"", "  line 5: send app:movie tell \"said two\"",
             "  line 6: call app:native ask \"three\"",
             "  line 7: send app:movie tell \"said three\""}));
  EXPECT_EQ(run.status, 0);
  // Time zero is the replay's first look that finds the name listed, at 51: the calls are
  // written at 61, 151 and 251 and taken on the native side's look that same millisecond.
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].first, 61);
  EXPECT_EQ(taken[1].first, 151);
  EXPECT_EQ(taken[2].first, 251);
  // The last answer is written at 252 and found at 253; the settle follows.
  EXPECT_EQ(run.summary,
            "summary: 3 calls, 3 taken; 3 sends expected, 3 as recorded, 0 differed, 0 missing, "
            "0 too many; 0.20 s");
  EXPECT_EQ(run.endedAt, 253 + 500);
}

TEST(ScriptReplay, WithoutTimingEachCallGoesOnceTheSendsBeforeItHaveCome) {
  ReplayOptions options;
  options.timing = false;
  std::vector<std::pair<double, std::string>> taken;
  const ReplayRun run = replay(ThreeCalls, Native{0, saying, {}, {}}, options, &taken);
  EXPECT_EQ(run.status, 0) << run.summary;
  ASSERT_EQ(taken.size(), 3u);
  // Each answer is found two milliseconds after its call was taken, and the next call goes on
  // that same look, not at its recorded time.
  EXPECT_EQ(taken[0].first, 1);
  EXPECT_EQ(taken[1].first, 3);
  EXPECT_EQ(taken[2].first, 5);
}

TEST(ScriptReplay, ShowsWhatDifferedAsADiffNamingTheScriptsLines) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const std::string&)> answer;
    Lines differences;  // the lines marked - and +
    const char* counts;
  };
  const Case cases[] = {
      {"a wrong text",
       [](const std::string& text) {
         return text == "two" ? std::vector<std::string>{"said TWO"} : saying(text);
       },
       {"- line 5: send app:movie tell \"said two\"", "+ line 5: send app:movie tell \"said TWO\""},
       "3 sends expected, 2 as recorded, 1 differed, 0 missing, 0 too many"},
      {"a missing answer",
       [](const std::string& text) {
         return text == "three" ? std::vector<std::string>{} : saying(text);
       },
       {"- line 7: send app:movie tell \"said three\"", "+ line 7: nothing within 2000 ms"},
       "3 sends expected, 2 as recorded, 0 differed, 1 missing, 0 too many"},
      {"an answer too many",
       [](const std::string& text) {
         return text == "three" ? std::vector<std::string>{"said three", "again"} : saying(text);
       },
       {"+ after the script: send app:movie tell \"again\""},
       "3 sends expected, 3 as recorded, 0 differed, 0 missing, 1 too many"},
  };
  for (const Case& c : cases) {
    const ReplayRun run = replay(ThreeCalls, Native{0, c.answer, {}, {}});
    Lines differences;
    for (const std::string& line : run.lines) {
      if (line.starts_with("- ") || line.starts_with("+ ")) differences.push_back(line);
    }
    EXPECT_EQ(differences, c.differences) << c.what;
    EXPECT_NE(run.summary.find(c.counts), std::string::npos) << c.what << ": " << run.summary;
    EXPECT_EQ(run.status, 1) << c.what;
  }
}

TEST(ScriptReplay, ACallNobodyTakesOrANativeSideNeverListedFails) {
  // Listed, but never taking the call: taken back after the timeout, and the answer expected
  // for it is missing.
  Native deaf{0, saying, {}, {}};
  const std::string oneCall =
      std::string(ThreeCalls)
          .substr(0, std::string(ThreeCalls).find("{\"event\":\"call\",\"ms\":100"));
  ReplayOptions options;
  options.timeoutMs = 100;
  {
    HostDouble host;
    const ScriptReading reading = readScript(oneCall);
    ASSERT_TRUE(reading.script);
    Lines lines;
    ScriptReplay played(*reading.script, options, 0,
                        [&lines](const std::string& line) { lines.push_back(line); });
    double now = 0;
    for (; now < 5000 && !played.finished(now); ++now) {
      played.advance(now);
      const ChannelScope scope{host.view(), host};
      played.onSegment(now);
      static_cast<void>(participant::listenOn("app:native"));  // listed, never looking
    }
    EXPECT_EQ(played.exitStatus(), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "+ line 2: not taken within 100 ms"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "+ line 3: nothing within 100 ms"),
              lines.end());
    const ChannelScope scope{host.view(), host};
    EXPECT_FALSE(participant::messageWaiting());  // the call was taken back
  }
  options.listedWithinMs = 300;
  const ReplayRun never = replay(oneCall, Native{1e9, saying, {}, {}}, options);
  EXPECT_EQ(never.lines, (Lines{"listening: app:movie at A010h", "- line 1: listening app:native",
                                "+ line 1: not listed within 300 ms"}));
  EXPECT_EQ(never.status, 1);
}

}  // namespace
}  // namespace vantrel::testing
