// A call's values are bytes on the channel; on the command's streams they are JSON strings. A
// value that is valid UTF-8 travels as the string itself; any other travels as lower-case
// hexadecimal of its bytes, so that nothing is lost or altered on the way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::connect {

// Whether bytes are well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// past U+10FFFF. Exactly what a JSON parser accepts inside a string.
bool isUtf8(std::string_view bytes);

// Two lower-case hexadecimal digits per byte.
std::string lowerHex(std::string_view bytes);

// The bytes that an even number of hexadecimal digits (either case) spell; none otherwise.
std::optional<std::string> bytesFromHex(std::string_view digits);

}  // namespace vantrel::connect
