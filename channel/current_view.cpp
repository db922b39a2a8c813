#include "channel/current_view.h"

#include <stdexcept>

namespace vantrel {
namespace {

// Per thread: each thread that works on a segment binds its own, so that two endpoints, each
// cycling in a thread of its own, never see each other's view.
thread_local ChannelView boundView;
thread_local HostObjects* boundHost = nullptr;
thread_local CycleOutput* boundOutput = nullptr;

}  // namespace

ChannelScope::ChannelScope(ChannelView view, HostObjects& host) noexcept
    : previousView_(boundView), previousHost_(boundHost), previousOutput_(boundOutput) {
  boundView = view;
  boundHost = &host;
  boundOutput = nullptr;
}

ChannelScope::ChannelScope(ChannelView view, HostObjects& host, CycleOutput& output) noexcept
    : ChannelScope(view, host) {
  boundOutput = &output;
}

ChannelScope::~ChannelScope() {
  boundView = previousView_;
  boundHost = previousHost_;
  boundOutput = previousOutput_;
}

ChannelView& currentView() noexcept { return boundView; }

HostObjects& currentHost() {
  if (boundHost == nullptr) throw std::logic_error("channel operation with no host bound");
  return *boundHost;
}

CycleOutput& currentOutput() {
  if (boundOutput == nullptr) throw std::logic_error("channel output with no output bound");
  return *boundOutput;
}

}  // namespace vantrel
