// An endpoint against the stand-in player, a program of its own: on the bridge's name it answers
// the movie's calls as the bridge does, and the movie finds every call answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channel/settings.h"
#include "vantrel/endpoint.h"

extern char** environ;

namespace vantrel {
namespace {

TEST(EndpointAgainstThePlayer, AnEndpointOnTheBridgesNameAnswersTheMovie) {
  EndpointOptions options;
  options.name = std::string(OwnName);
  options.methods = {std::string(InboundMethod)};
  OpenResult opened = Endpoint::open(options);
  ASSERT_NE(opened.endpoint, nullptr) << opened.problem;
  Endpoint& endpoint = *opened.endpoint;

  const std::string log = ::testing::TempDir() + "endpoint_player_movie.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {VANTREL_PLAYER, "movie", "--count", "3", nullptr};
  pid_t movie = 0;
  ASSERT_EQ(
      posix_spawn(&movie, VANTREL_PLAYER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  int movieStatus = -1;
  std::thread waiter([&] {
    waitpid(movie, &movieStatus, 0);
    // Its replies were taken once the movie is done; the endpoint may end.
    endpoint.requestStop(7);
  });
  std::vector<std::string> texts;
  int sent = 0;
  std::vector<std::uint64_t> sentIds;
  std::vector<std::uint64_t> endedIds;
  const int status = endpoint.run([&](const Event& event) {
    if (event.kind == EventKind::Call) {
      texts.push_back(event.call.text);
      EXPECT_EQ(event.player, 1u);
      EXPECT_TRUE(endpoint
                      .send(std::string(PeerName), std::string(ReplyMethod), std::string(ReplyText),
                            event.player)
                      .has_value());
    }
    if (event.kind == EventKind::Sent) {
      ++sent;
      sentIds.push_back(event.sendId);
    }
    if (event.kind == EventKind::Taken) endedIds.push_back(event.sendId);
    if (event.kind == EventKind::Unsent) {
      // The last answer may be taken by a movie that then ends before the next look at the slot.
      EXPECT_EQ(event.unsent, UnsentReason::PlayerGone) << unsentReasonText(event.unsent);
      endedIds.push_back(event.sendId);
    }
  });
  waiter.join();
  EXPECT_EQ(status, 7);
  ASSERT_TRUE(WIFEXITED(movieStatus));
  EXPECT_EQ(WEXITSTATUS(movieStatus), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"hello 1", "hello 2", "hello 3"}));
  EXPECT_EQ(sent, 3);
  // Each answer written ends in exactly one outcome, in the order written.
  EXPECT_EQ(endedIds, sentIds);
  EXPECT_EQ(endpoint.sendsInFlight(), 0u);
  std::ifstream file(log);
  std::stringstream movieOutput;
  movieOutput << file.rdbuf();
  EXPECT_NE(movieOutput.str().find("3 calls, 3 sent, 3 answered, 0 unanswered"), std::string::npos)
      << movieOutput.str();
}

// The stop signals are the program's choice: only once it has asked for them does a Ctrl-C end
// its endpoints, with the shell's status for it. In a child, as handlers and a request noted
// last for the process.
TEST(EndpointStopSignals, ACaughtSignalStopsEveryEndpointOnlyOnceAskedFor) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EndpointOptions options;
    options.name = "vantrel-test:signals";
    OpenResult opened = Endpoint::open(options);
    if (!opened.endpoint || stopSignalStatus() != 0) _exit(10);
    catchStopSignals();
    if (stopSignalStatus() != 0 || opened.endpoint->stopStatus() != 0) _exit(11);
    raise(SIGINT);
    std::vector<Event> events;
    if (stopSignalStatus() != 130) _exit(12);
    if (opened.endpoint->step(events) != 130) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal: the handler was not there";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vantrel
