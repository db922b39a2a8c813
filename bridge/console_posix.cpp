#include "bridge/console.h"

namespace vantrel {

// The C library already buffers stdout by line on a terminal and fully otherwise, and writes
// "\n" as it is.
void prepareStandardOutput() {}

}  // namespace vantrel
