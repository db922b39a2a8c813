// Standard output for benchmarks that print: the bridge's lines go to /dev/null, fully buffered,
// so that a benchmark pays what the bridge pays when its output is not a console (the C
// library's buffered write), while the benchmark's own report still reaches the terminal.
#pragma once

#include <ostream>

namespace vantrel::bench {

// Points stdout (the C stream and descriptor 1) at /dev/null and returns a stream that writes
// where stdout went before. Call it once, before anything is printed. Ends the process with a
// message on stderr if the diversion is impossible.
std::ostream& divertStdoutToNull();

}  // namespace vantrel::bench
