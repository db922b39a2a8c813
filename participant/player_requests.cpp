/*
 * Keeps at most one request in two words of the current view, so these calls belong inside an
 * access that has set that view and owns the lock.
 */
#include "participant/player_requests.h"

#include "channel/current_view.h"

namespace vantrel::participant {

void postRequest(PlayerRequest request, std::uint32_t argument) {
  ChannelView& view = currentView();
  // The argument first: the request word is what makes it visible.
  view.setU32(RequestArgumentOffset, argument);
  view.setU32(RequestOffset, static_cast<std::uint32_t>(request));
}

PostedRequest pendingRequest() {
  const ChannelView& view = currentView();
  return {static_cast<PlayerRequest>(view.u32At(RequestOffset)), view.u32At(RequestArgumentOffset)};
}

PostedRequest takeRequest() {
  const PostedRequest taken = pendingRequest();
  if (taken.request != PlayerRequest::None) {
    ChannelView& view = currentView();
    // Both words were copied out before this, so zeroing them loses nothing; when None is waiting,
    // nothing is written.
    view.setU32(RequestOffset, 0);
    view.setU32(RequestArgumentOffset, 0);
  }
  return taken;
}

}  // namespace vantrel::participant
