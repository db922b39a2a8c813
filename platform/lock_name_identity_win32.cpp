// Windows tells no identity of a mutex, and needs none: a named object lives as long as any
// handle to it, this cycle's included, so no new player's objects can take the names while the
// cycle holds the old lock.
#include "platform/lock_name_identity.h"

namespace vantrel {

std::optional<ObjectIdentity> platformLockNameIdentity() { return std::nullopt; }

}  // namespace vantrel
