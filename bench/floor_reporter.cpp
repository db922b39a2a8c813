/*
 * Keeps one set of counters per benchmark while the console report goes out, then prints a floor
 * summary after it. ReportRuns fills counters_ as results arrive, and Finalize looks up each
 * target there by its registered name, in the order of targets_.
 */
#include "bench/floor_reporter.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace vantrel::bench {

FloorReporter::FloorReporter(std::vector<FloorTarget> targets)
    : ConsoleReporter(OO_Tabular), targets_(std::move(targets)) {}

void FloorReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // The name as registered, without "/manual_time" or an aggregate's suffix, so that a
    // median replaces the repetitions' runs.
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Iteration) {
      // With repetitions, the first run's counters stand until the median's replace them; without,
      // they are the final ones.
      if (counters_.count(name) == 0) counters_[name] = run.counters;
    } else if (run.aggregate_name == "median") {
      counters_[name] = run.counters;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void FloorReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  bool header = false;
  for (const FloorTarget& target : targets_) {
    const auto found = counters_.find(target.benchmark);
    if (found == counters_.end()) continue;  // filtered out, or failed
    const benchmark::UserCounters& counters = found->second;
    if (counters.count(WorkCounter) == 0 || counters.count(FloorCounter) == 0 ||
        counters.count(RatioCounter) == 0) {
      continue;
    }
    // Printed with the first row, so a run without floor counters gets no empty table.
    if (!header) {
      out << "\nBeside the floor (medians of the same iterations)\n"
          << "benchmark                        work       floor    ratio   target\n";
      header = true;
    }
    // Over repetitions this is the median of their ratios, which need not equal the printed work
    // divided by the printed floor.
    const double ratio = counters.at(RatioCounter).value;
    char line[160];
    std::snprintf(line, sizeof line, "%-28s %8.2f us %8.2f us %7.2fx", target.benchmark.c_str(),
                  counters.at(WorkCounter).value, counters.at(FloorCounter).value, ratio);
    out << line;
    // The unrounded ratio is compared: 1.304 against a target of 1.3 prints as 1.30x and is still
    // MISSED.
    if (target.ratio > 0) {
      std::snprintf(line, sizeof line, "  <= %.2fx %s", target.ratio,
                    ratio <= target.ratio ? "met" : "MISSED");
      out << line;
    }
    out << '\n';
  }
  out.flush();
}

}  // namespace vantrel::bench
