// Names the case of a table-driven test in every failure reported while it is in scope, as
// SCOPED_TRACE does, for the tests that also run under Wine:
//
//   for (const Case& c : cases) {
//     const CaseTrace trace(c.what);
//     ...
//
// GoogleTest's own traces live in its per-thread storage, whose Windows form gives each thread
// that first uses it a thread of its own, blocked until that thread ends: for the main thread,
// until the program exits. The 32-bit Wine that runs the Windows tests kills its own loader with
// SIGSEGV in about 2 of 1,000 exits of a program with a thread blocked in a wait, so a test that
// passed then ended as a crash. These traces keep no more than a pointer per thread.
#pragma once

#include <sstream>
#include <string>

namespace vantrel::testing {

class CaseTrace {
 public:
  template <typename What>
  explicit CaseTrace(const What& what) : CaseTrace(text(what), 0) {}
  ~CaseTrace();
  CaseTrace(const CaseTrace&) = delete;
  CaseTrace& operator=(const CaseTrace&) = delete;

  // The traces in scope on this thread, innermost first, one "case: WHAT" line each.
  static std::string lines();

 private:
  CaseTrace(std::string what, int);
  template <typename What>
  static std::string text(const What& what) {
    std::ostringstream out;
    out << what;
    return out.str();
  }

  std::string what_;
  const CaseTrace* outer_;
};

}  // namespace vantrel::testing
