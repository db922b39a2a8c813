#include "participant/request_delivery.h"

#include "channel/settings.h"
#include "participant/player_clock.h"

namespace vantrel::participant {

Delivery deliverRequest(HostObjects& host, PlayerRequest request, std::uint32_t argument,
                        double waitMs) {
  const auto post = [&] { postRequest(request, argument); };
  // One attachment for the whole wait: its lock and segment stay the ones the request was left
  // in, even when the names come to stand for other objects. Looking up the names anew each
  // time would take a new player's empty slot for a request taken.
  Attachment attachment(host);
  Delivery delivery{attachment.withSegment(LockWaitMs, post)};
  if (!workRan(delivery.posted) || waitMs <= 0) return delivery;

  const double start = monotonicMs();
  const double end = start + waitMs;
  bool inPlace = true;  // the request waits in the segment the attachment holds
  while (!delivery.taken && monotonicMs() < end) {
    host.Sleep(1);
    if (!inPlace) {
      inPlace = workRan(attachment.withSegment(LockWaitMs, post));
      if (!inPlace) attachment.detach();  // nothing yet under the names: look again
      continue;
    }
    bool waiting = true;
    const Access looked =
        attachment.withSegment(LockWaitMs, [&] { waiting = pendingRequest().request == request; });
    delivery.taken = workRan(looked) && !waiting;
    if (!delivery.taken && !attachment.holdsTheNamedLock()) {
      // Left in what a killed player left behind, which a new player has replaced since: no
      // one will look there. What is there now gets it instead.
      attachment.detach();
      inPlace = false;
    }
  }
  delivery.waitedMs = monotonicMs() - start;
  if (!delivery.taken && inPlace) {
    static_cast<void>(attachment.withSegment(LockWaitMs, [&] {
      if (pendingRequest().request == request) static_cast<void>(takeRequest());
    }));
  }
  return delivery;
}

}  // namespace vantrel::participant
