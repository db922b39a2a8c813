// The one view that every channel operation works on, the host through which those operations
// read the clock and pause, and the output they print into.
//
// The poll cycle binds the view it has just mapped for as long as it holds the player's lock,
// with the output that it writes out once it has given the lock back; tests, benchmarks and the
// stand-in player bind a segment image the same way. Bindings nest: leaving a scope restores the
// binding that was there before it. A binding belongs to the thread that made it: another
// thread sees its own, or none.
#pragma once

#include "channel/channel_view.h"
#include "channel/cycle_output.h"
#include "platform/host_objects.h"

namespace vantrel {

class ChannelScope {
 public:
  // With no output, the operations that print must not run (the stand-in player's work).
  ChannelScope(ChannelView view, HostObjects& host) noexcept;
  ChannelScope(ChannelView view, HostObjects& host, CycleOutput& output) noexcept;
  ~ChannelScope();
  ChannelScope(const ChannelScope&) = delete;
  ChannelScope& operator=(const ChannelScope&) = delete;

 private:
  ChannelView previousView_;
  HostObjects* previousHost_;
  CycleOutput* previousOutput_;
};

// The bound view; an empty view, on which every access fails its bounds check, when none is.
ChannelView& currentView() noexcept;

// The bound host. Calling it with none bound is a programming error and throws std::logic_error.
HostObjects& currentHost();

// The bound output. Printing with none bound is a programming error and throws std::logic_error.
CycleOutput& currentOutput();

}  // namespace vantrel
