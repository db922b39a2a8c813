// Cuts the bytes of a stream into lines ending in "\n", holding at most MaxLineBytes of a line:
// the rest of a longer line is skipped up to its end, and the line is handed on as overlong, so
// that its number still counts and it can be refused by name. A last line without its "\n" is a
// line too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::connect {

class LineSplitter {
 public:
  // Called with each whole line (without "\n"), or with an empty view and overlong set.
  using OnLine = std::function<void(std::string_view line, bool overlong)>;

  explicit LineSplitter(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

  void feed(std::string_view bytes, const OnLine& onLine);
  // The end of the stream: a line begun and not ended is handed on.
  void finish(const OnLine& onLine);

 private:
  std::size_t maxLineBytes_;
  std::string partial_;
  bool overlong_ = false;
  bool begun_ = false;  // bytes of a line have come since the last "\n"
};

}  // namespace vantrel::connect
