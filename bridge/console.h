// Standard output as the platform hands it to the program, made to write the same bytes on
// every platform.
#pragma once

namespace vantrel {

// Called once, before anything is printed.
void prepareStandardOutput();

}  // namespace vantrel
