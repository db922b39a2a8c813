// The mark on Linux: /dev/shm/vantrel-endpoint-UID-HASH, beside the bridge's own, per user.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/name_mark.h"

namespace vantrel {

std::string endpointMarkName(std::string_view name) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(name)));
  return "/vantrel-endpoint-" + std::to_string(geteuid()) + "-" + hash;
}

}  // namespace vantrel
