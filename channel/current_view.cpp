#include "channel/current_view.h"

#include <stdexcept>

namespace vantrel {
namespace {

ChannelView boundView;
HostObjects* boundHost = nullptr;

}  // namespace

ChannelScope::ChannelScope(ChannelView view, HostObjects& host) noexcept
    : previousView_(boundView), previousHost_(boundHost) {
  boundView = view;
  boundHost = &host;
}

ChannelScope::~ChannelScope() {
  boundView = previousView_;
  boundHost = previousHost_;
}

ChannelView& currentView() noexcept { return boundView; }

HostObjects& currentHost() {
  if (boundHost == nullptr) throw std::logic_error("channel operation with no host bound");
  return *boundHost;
}

}  // namespace vantrel
