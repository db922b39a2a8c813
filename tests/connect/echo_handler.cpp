// A small handler for vantrel-connect's tests, in standard C++ only, so that it builds as a
// Windows program too (no Windows Python at hand to run a handler under Wine):
//   echo_handler copy            copies standard input to standard output, byte for byte
//   echo_handler answer TO M [MS]  answers each call event with a call to TO of method M whose
//                                text is the call's (text or text_hex), for the call's player,
//                                and its id "answer-K", MS after the call came (default 0);
//                                writes every line it reads to standard error
//   echo_handler hoard TO M      the same, but never flushes: its answers stay in its buffer
//                                until its input ends, as a handler's do that forgot to flush
//   echo_handler say TO M [HOW K]
//                                answers each call with a call to TO of method M whose text is
//                                "you said: " and the call's text; HOW is what it does to the
//                                Kth call instead: wrong (answers "you said: nothing"), skip
//                                (no answer), twice (answers it twice), end (answers it, and
//                                ends)
//   echo_handler args WORD...    prints each word on a line of its own, then ends
//   echo_handler exit N          ends at once with status N
//   echo_handler sleep           ignores SIGTERM and sleeps 30 s (ended from outside)
//   echo_handler stall           reads nothing and sleeps 30 s, signals at their defaults
//   echo_handler crash           ends by SIGABRT at the first line it reads
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

int answer(const std::string& to, const std::string& method, int delayMs, bool flush) {
  std::string line;
  int count = 0;
  std::string hoarded;
  while (std::getline(std::cin, line)) {
    std::cerr << "handler read: " << line << std::endl;
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object() || event.value("event", "") != "call") {
      continue;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    nlohmann::json call{
        {"to", to}, {"method", method}, {"id", "answer-" + std::to_string(++count)}};
    if (event.contains("text")) call["text"] = event["text"];
    if (event.contains("text_hex")) call["text_hex"] = event["text_hex"];
    // Only to the player that asked: never into a next player's segment.
    if (event.contains("player")) call["player"] = event["player"];
    if (flush) {
      std::cout << call.dump() << "\n" << std::flush;
    } else {
      hoarded += call.dump() + "\n";
    }
  }
  std::cout << hoarded << std::flush;
  return 0;
}

int say(const std::string& to, const std::string& method, const std::string& how, int special) {
  std::string line;
  int count = 0;
  while (std::getline(std::cin, line)) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object() || event.value("event", "") != "call" ||
        !event.contains("text")) {
      continue;
    }
    ++count;
    std::string text = "you said: " + event["text"].get<std::string>();
    int answers = 1;
    if (count == special) {
      if (how == "wrong") text = "you said: nothing";
      if (how == "skip") answers = 0;
      if (how == "twice") answers = 2;
    }
    for (int answer = 0; answer < answers; ++answer) {
      std::cout << nlohmann::json{{"to", to}, {"method", method}, {"text", text}}.dump() << "\n"
                << std::flush;
    }
    if (count == special && how == "end") break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "copy") {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
      std::fwrite(buffer, 1, got, stdout);
      std::fflush(stdout);
    }
    return 0;
  }
  if (mode == "answer" && (argc == 4 || argc == 5)) {
    return answer(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 0, true);
  }
  if (mode == "hoard" && argc == 4) return answer(argv[2], argv[3], 0, false);
  if (mode == "say" && argc == 4) return say(argv[2], argv[3], "", 0);
  if (mode == "say" && argc == 6) return say(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  if (mode == "args") {
    for (int index = 2; index < argc; ++index) std::printf("%s\n", argv[index]);
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "sleep") {
    std::signal(SIGTERM, SIG_IGN);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  if (mode == "stall") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  if (mode == "crash") {
    std::string line;
    std::getline(std::cin, line);
    std::abort();
  }
  std::fprintf(stderr,
               "usage: echo_handler copy|answer TO METHOD [MS]|hoard TO METHOD|"
               "say TO METHOD [HOW K]|args WORD...|exit N|sleep|stall|crash\n");
  return 2;
}
