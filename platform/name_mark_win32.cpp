// The mark on Windows: "Local\VantrelEndpoint-HASH", in the session's namespace beside the
// player's objects and the bridge's mark, so one endpoint per name and session.
#include <cstdio>
#include <string>

#include "platform/name_mark.h"

namespace vantrel {

std::string endpointMarkName(std::string_view name) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(name)));
  return std::string("Local\\VantrelEndpoint-") + hash;
}

}  // namespace vantrel
