#include "participant/request_delivery.h"

#include "channel/settings.h"
#include "participant/player_clock.h"

namespace vantrel::player {

Delivery deliverRequest(HostObjects& host, PlayerRequest request, std::uint32_t argument,
                        double waitMs) {
  Delivery delivery{withSegment(host, LockWaitMs, [&] { postRequest(request, argument); })};
  if (!workRan(delivery.posted)) return delivery;

  const double end = monotonicMs() + waitMs;
  while (!delivery.taken && monotonicMs() < end) {
    host.Sleep(1);
    bool waiting = true;
    const Access looked = withSegment(host, LockWaitMs, [&] {
      waiting = pendingRequest().request == request;
    });
    delivery.taken = playerAbsent(looked) || !waiting;
  }
  if (!delivery.taken) {
    static_cast<void>(withSegment(host, LockWaitMs, [&] {
      if (pendingRequest().request == request) static_cast<void>(takeRequest());
    }));
  }
  return delivery;
}

}  // namespace vantrel::player
