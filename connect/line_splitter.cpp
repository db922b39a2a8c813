/*
 * Gathers a line across any number of feeds, then hands it on at its "\n" or at finish.
 */
#include "connect/line_splitter.h"

namespace vantrel::connect {

void LineSplitter::feed(std::string_view bytes, const OnLine& onLine) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    begun_ = true;
    if (!overlong_) {
      // With a limit of 4, "ab" then "cd" is kept; "ab" then "cde" makes 5 and drops both.
      if (partial_.size() + piece.size() > maxLineBytes_) {
        overlong_ = true;
        partial_.clear();
        partial_.shrink_to_fit();
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    // The view points into partial_, cleared right after, so onLine must copy what it keeps.
    onLine(overlong_ ? std::string_view{} : std::string_view{partial_}, overlong_);
    partial_.clear();
    overlong_ = false;
    begun_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::finish(const OnLine& onLine) {
  if (!begun_) return;
  onLine(overlong_ ? std::string_view{} : std::string_view{partial_}, overlong_);
  partial_.clear();
  overlong_ = false;
  begun_ = false;
}

}  // namespace vantrel::connect
