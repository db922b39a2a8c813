// answer_calls [NAME [TO]]: listens on NAME (default localhost:toExe) and answers every call
// that reaches it with an exeSays call to TO (default localhost:fromExe) that quotes the call's
// text, until Ctrl-C. Each call and each outcome is printed as one line.
#include <cstdio>
#include <string>

#include "vantrel/endpoint.h"

int main(int argc, char** argv) {
  vantrel::EndpointOptions options;
  options.name = argc > 1 ? argv[1] : "localhost:toExe";
  const std::string to = argc > 2 ? argv[2] : "localhost:fromExe";
  options.methods = {"swfSays"};

  vantrel::OpenResult opened = vantrel::Endpoint::open(options);
  if (!opened.endpoint) {
    std::fprintf(stderr, "answer_calls: %s\n", opened.problem.c_str());
    return 1;
  }
  if (!opened.notice.empty()) std::fprintf(stderr, "answer_calls: %s\n", opened.notice.c_str());
  vantrel::Endpoint& endpoint = *opened.endpoint;
  // Ctrl-C and SIGTERM become stop requests; the library never takes signals by itself.
  vantrel::catchStopSignals();

  // The callback runs after each cycle has given the player's lock back: printing, or any
  // slow work, cannot keep the player waiting.
  const int status = endpoint.run([&](const vantrel::Event& event) {
    switch (event.kind) {
      case vantrel::EventKind::Listening:
        std::printf("listening on %s\n", options.name.c_str());
        break;
      case vantrel::EventKind::Call:
        std::printf("call: %s\n", event.call.text.c_str());
        // For the player that asked: should it end first, the answer is reported Unsent
        // (PlayerGone), never given to the next player.
        if (!endpoint.send(to, "exeSays", "you said: " + event.call.text, event.player)) {
          std::printf("not answered: too many answers waiting\n");
        }
        break;
      case vantrel::EventKind::Sent:
        std::printf("answered (timestamp %u)\n", static_cast<unsigned>(event.timestamp));
        break;
      case vantrel::EventKind::Taken:
        std::printf("answer taken\n");
        break;
      case vantrel::EventKind::Unsent:
        std::printf("not answered: %s\n", vantrel::unsentReasonText(event.unsent));
        break;
      case vantrel::EventKind::Ignored:
        std::printf("ignored: %s\n", event.detail.c_str());
        break;
      case vantrel::EventKind::Notice:
        std::fprintf(stderr, "answer_calls: %s\n", event.detail.c_str());
        break;
      default:
        break;
    }
    std::fflush(stdout);
  });
  // A stop signal is the usual end; anything else is worth a word.
  if (status != vantrel::stopSignalStatus()) {
    std::fprintf(stderr, "answer_calls: %s\n", vantrel::stepStatusText(status).c_str());
  }
  return status;
}
