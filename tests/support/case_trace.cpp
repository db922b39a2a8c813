#include "tests/support/case_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace vantrel::testing {
namespace {

// A pointer, trivially destroyed: the Windows builds' thread_local objects with destructors
// are best avoided.
thread_local const CaseTrace* innermost = nullptr;

// Prints the traces in scope after each failure, on the thread that reported it, after
// GoogleTest's own lines for that failure.
class CasePrinter final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    const std::string lines = CaseTrace::lines();
    if (lines.empty()) return;
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  }
};

void listen() {
  // Once, on the first trace: GoogleTest owns the listener from then on.
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CasePrinter);
    return true;
  }();
  static_cast<void>(listening);
}

}  // namespace

CaseTrace::CaseTrace(std::string what, int) : what_(std::move(what)), outer_(innermost) {
  listen();
  innermost = this;
}

CaseTrace::~CaseTrace() { innermost = outer_; }

std::string CaseTrace::lines() {
  std::string lines;
  for (const CaseTrace* trace = innermost; trace != nullptr; trace = trace->outer_) {
    lines += "case: " + trace->what_ + "\n";
  }
  return lines;
}

}  // namespace vantrel::testing
