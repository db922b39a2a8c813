// Looks at the text of a JSON line without building its values: how deeply it nests, and the
// exact text of one member. A parser builds, copies and writes nested values recursively, so a
// line nested thousands deep would overflow a thread's stack (a Windows thread's 1 MiB among
// the first); and a parser reads a number of more than 64 bits as a double, losing its digits.
// Both are answered from the text itself, with no recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::connect {

// The deepest nesting of arrays and objects in text, counting brackets outside strings: 0 for a
// scalar, 1 for {"a":1}. Any bytes are taken; for text that is not JSON the figure means little.
std::size_t nestingDepth(std::string_view text);

// For text that is one valid JSON object: the value of its member name (the last one, as a
// parser keeps it), as it stands in text without the white space between its tokens, so that a
// number keeps every digit. None when there is no such member.
std::optional<std::string> memberText(std::string_view text, std::string_view name);

}  // namespace vantrel::connect
