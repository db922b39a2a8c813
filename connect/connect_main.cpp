// vantrel-connect: an endpoint on the player's channel for any program, speaking JSON Lines on
// its standard streams or on those of a handler it starts.
#include <cstdio>
#include <string>

#include "connect/byte_streams.h"
#include "connect/connect_options.h"
#include "connect/connect_session.h"
#include "connect/event_lines.h"
#include "connect/handler_process.h"
#include "connect/program_arguments.h"
#include "connect/recording.h"
#include "platform/platform.h"
#include "vantrel/endpoint.h"

namespace {

constexpr int FailureExit = 1;
constexpr int UsageExit = 2;

// Through the guarded writer: a standard error that nobody reads gives way to a request to end.
void complain(const std::string& line) {
  static_cast<void>(vantrel::standardError().write("vantrel-connect: " + line + "\n"));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel::connect;
  // A closed standard stream would otherwise lend its number to the next object opened.
  vantrel::prepareStandardStreams();
  const std::vector<std::string> words = programArguments(argc, argv);
  std::string error;
  auto options = parseConnectOptions(words, error);
  if (!options) {
    complain(error + " (see --help)");
    return UsageExit;
  }
  if (options->help) {
    std::fputs(HelpText, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("vantrel-connect %s\n", VANTREL_VERSION);
    return 0;
  }

  vantrel::OpenResult opened = vantrel::Endpoint::open(options->endpoint);
  if (!opened.endpoint) {
    complain(opened.problem);
    return FailureExit;
  }
  std::unique_ptr<Recording> recording;
  if (options->record) {
    std::string problem;
    recording = Recording::open(*options->record, options->endpoint.name, problem);
    if (!recording) {
      complain(problem);
      return FailureExit;
    }
  }
  vantrel::catchStopSignals();

  std::unique_ptr<HandlerProcess> handler;
  std::unique_ptr<ByteSource> input;
  std::unique_ptr<ByteSink> output;
  if (!options->command.empty()) {
    HandlerStart start = startHandler(options->command);
    if (!start.handler) {
      complain(start.problem);
      return start.status;
    }
    handler = std::move(start.handler);
  } else {
    input = standardInputSource();
    output = standardOutputSink();
  }
  SessionStreams streams{handler ? handler->calls() : *input, handler ? handler->events() : *output,
                         handler.get(), recording.get()};
  return runSession(*opened.endpoint, streams, options->backlog,
                    opened.notice.empty() ? std::string() : noticeLine(opened.notice));
}
