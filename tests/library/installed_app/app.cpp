// A program of a user's own, built against the installed library: it opens an endpoint, asks
// it to stop, and steps once, which ends at once without touching the channel.
#include <vantrel/endpoint.h>

#include <cstdio>
#include <vector>

int main() {
  vantrel::EndpointOptions options;
  options.name = "example:app";
  vantrel::OpenResult opened = vantrel::Endpoint::open(options);
  if (!opened.endpoint) {
    std::printf("refused: %s\n", opened.problem.c_str());
    return 1;
  }
  opened.endpoint->requestStop(3);
  std::vector<vantrel::Event> events;
  const int status = opened.endpoint->step(events);
  std::printf("opened, stopped with %d, %s\n", status,
              vantrel::unsentReasonText(vantrel::UnsentReason::Stopped));
  return 0;
}
