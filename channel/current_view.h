// The one view that every channel operation works on, and the host through which those
// operations read the clock and pause.
//
// The poll cycle binds the view it has just mapped for as long as it holds the player's lock;
// tests, benchmarks and the stand-in player bind a segment image the same way. Bindings nest:
// leaving a scope restores the binding that was there before it.
#pragma once

#include "bridge/host_objects.h"
#include "channel/channel_view.h"

namespace vantrel {

class ChannelScope {
 public:
  ChannelScope(ChannelView view, HostObjects& host) noexcept;
  ~ChannelScope();
  ChannelScope(const ChannelScope&) = delete;
  ChannelScope& operator=(const ChannelScope&) = delete;

 private:
  ChannelView previousView_;
  HostObjects* previousHost_;
};

// The bound view; an empty view, on which every access fails its bounds check, when none is.
ChannelView& currentView() noexcept;

// The bound host. Calling it with none bound is a programming error and throws std::logic_error.
HostObjects& currentHost();

}  // namespace vantrel
