// The public headers compile as C++17, with every warning an error: a program that includes them
// need not use this project's C++20. Compiled, never run.
#include <vantrel/endpoint.h>

namespace {

[[maybe_unused]] void usesTheContract() {
  vantrel::EndpointOptions options;
  options.name = "example:name";
  vantrel::OpenResult opened = vantrel::Endpoint::open(options);
  if (!opened.endpoint) return;
  static_cast<void>(opened.endpoint->send("peer:name", "method", "text"));
  std::vector<vantrel::Event> events;
  const int status = opened.endpoint->step(events);
  static_cast<void>(vantrel::stepStatusText(status == vantrel::StepGoOn ? 0 : status));
  static_cast<void>(opened.endpoint->requestStop(vantrel::StepReleaseFailed));
  static_cast<void>(vantrel::unsentReasonText(vantrel::UnsentReason::NotTaken));
  static_assert(
      VANTREL_VERSION_MAJOR >= 0 && VANTREL_VERSION_MINOR >= 0 && VANTREL_VERSION_PATCH >= 0,
      "the version's numbers are integers");
  static_cast<void>(std::string(vantrel::libraryVersion()) == VANTREL_VERSION_STRING);
}

}  // namespace
