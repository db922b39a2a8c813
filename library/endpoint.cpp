// The endpoint as its program sees it: the options checked, the name's mark held for the
// endpoint's life, the queue and stop request that its cycle takes, and the cycle itself.
#include "vantrel/endpoint.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "channel/settings.h"
#include "library/endpoint_control.h"
#include "library/endpoint_cycle.h"
#include "platform/platform.h"

namespace vantrel {

struct Endpoint::State {
  State(EndpointOptions checked, std::unique_ptr<ProcessMark> heldMark, HostObjects& host)
      : options(std::move(checked)),
        mark(std::move(heldMark)),
        control(host, options.sendQueueLimit),
        cycle(host, control, options) {}

  EndpointOptions options;
  std::unique_ptr<ProcessMark> mark;
  EndpointControl control;
  EndpointCycle cycle;
  // The Taken and Unsent events handed out, each a send's end, counted before the program
  // sees them.
  std::atomic<std::uint64_t> endsSeen{0};

  std::function<void(const Event&)> counting(const std::function<void(const Event&)>& deliver) {
    return [this, &deliver](const Event& event) {
      if (event.kind == EventKind::Unsent || event.kind == EventKind::Taken) endsSeen.fetch_add(1);
      deliver(event);
    };
  }
};

namespace {

// Why options cannot make an endpoint; empty when they can.
std::string optionsProblem(const EndpointOptions& options) {
  if (options.name.empty()) return "the connection name is empty";
  if (options.name.size() > MaxValueBytes) return "the connection name is longer than 255 bytes";
  // Registry entries end at a zero byte: such a name could never be listed.
  if (options.name.find('\0') != std::string::npos) {
    return "the connection name holds a zero byte";
  }
  if (options.senderDomain.size() > MaxValueBytes) {
    return "the sender domain is longer than 255 bytes";
  }
  if (options.sendQueueLimit == 0) return "the send queue's limit is 0";
  return "";
}

}  // namespace

const char* unsentReasonText(UnsentReason reason) {
  switch (reason) {
    case UnsentReason::NotListening:
      return "the recipient is not listening";
    case UnsentReason::SlotBusy:
      return "the slot stayed busy";
    case UnsentReason::NotTaken:
      return "nobody took the call";
    case UnsentReason::TooLong:
      return "a value is longer than 255 bytes";
    case UnsentReason::NoPlayer:
      return "no player is running";
    case UnsentReason::Stopped:
      return "the endpoint stopped";
    case UnsentReason::PlayerGone:
      return "the player ended before the call was seen taken";
    case UnsentReason::Queued:
      return "calls ahead of it kept it waiting";
  }
  return "unknown";
}

// The header's names are the bridge's statuses, which the cycle returns.
static_assert(StepGoOn == CycleOk && StepMapFailed == ViewFailed &&
              StepUnmapFailed == UnmapFailed && StepSegmentCloseFailed == SegmentCloseFailed &&
              StepReleaseFailed == LockReleaseFailed && StepLockCloseFailed == LockCloseFailed &&
              StepInternalError == InternalErrorExit);

const char* libraryVersion() { return VANTREL_VERSION_STRING; }

std::string stepStatusText(int status) {
  switch (status) {
    case StepGoOn:
      return "going on";
    case StepMapFailed:
      return "the player's segment could not be mapped";
    case StepUnmapFailed:
      return "unmapping the player's segment failed";
    case StepSegmentCloseFailed:
      return "closing the segment's handle failed";
    case StepReleaseFailed:
      return "releasing the player's lock failed";
    case StepLockCloseFailed:
      return "closing the lock's handle failed";
    case StepInternalError:
      return "internal error: a segment access outside the view was stopped";
    default:
      return "stopped with status " + std::to_string(status);
  }
}

OpenResult Endpoint::open(EndpointOptions options) {
  OpenResult result;
  result.problem = optionsProblem(options);
  if (!result.problem.empty()) return result;
  MarkClaim claim = claimNameMark(options.name);
  if (claim.held) {
    result.holder = claim.holder;
    // The bridge's name shares the bridge's mark: its holder says which of the two it is.
    const char* holder =
        claim.holderKind == MarkHolder::Endpoint ? "a running endpoint" : "a running bridge";
    result.problem = "the name " + options.name + " is held by " + holder + " (process " +
                     (claim.holder > 0 ? std::to_string(claim.holder) : std::string("unknown")) +
                     ")";
    return result;
  }
  if (!claim.mark) {
    result.notice =
        claim.problem + "; running without the guard against a second endpoint on " + options.name;
  }
  HostObjects& host = options.host != nullptr ? *options.host : platformHostObjects();
  result.endpoint.reset(
      new Endpoint(std::make_unique<State>(std::move(options), std::move(claim.mark), host)));
  return result;
}

Endpoint::Endpoint(std::unique_ptr<State> state) : state_(std::move(state)) {}

Endpoint::~Endpoint() = default;

std::optional<std::uint64_t> Endpoint::send(std::string to, std::string method, std::string text,
                                            std::uint64_t player) {
  return state_->control.push(std::move(to), std::move(method), std::move(text), player);
}

void Endpoint::holdCalls(bool hold) { state_->control.holdCalls(hold); }

int Endpoint::step(std::vector<Event>& events) {
  return state_->cycle.runOnce(
      state_->counting([&events](const Event& event) { events.push_back(event); }));
}

int Endpoint::step(const std::function<void(const Event&)>& onEvent) {
  return state_->cycle.runOnce(state_->counting(onEvent));
}

int Endpoint::run(const std::function<void(const Event&)>& onEvent) {
  const auto deliver = state_->counting(onEvent);
  int status = 0;
  while (status == 0) status = state_->cycle.runOnce(deliver);
  return status;
}

bool Endpoint::requestStop(int status) { return state_->control.requestStop(status); }

int Endpoint::stopStatus() const { return state_->control.stopStatus(); }

std::uint64_t Endpoint::sendsInFlight() const {
  // Ends counted first: a send that ends between the two reads is then still counted in flight,
  // never counted as done before it is.
  const std::uint64_t ended = state_->endsSeen.load();
  return state_->control.handedOver() - ended;
}

const EndpointOptions& Endpoint::options() const { return state_->options; }

}  // namespace vantrel
