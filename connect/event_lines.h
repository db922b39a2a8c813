// The command's output: one JSON object per line, UTF-8, each beginning with its "event".
//   {"event":"listening","name":NAME,"offset":N,"player":G}  listed with player G (again with each
//                                                      new one; players counted from 1)
//   {"event":"no-player"}  {"event":"player-gone"}  {"event":"registry-full","name":NAME}
//   {"event":"call","to":NAME,"domain":D,"method":M,"text":T,"timestamp":N,"player":G}
//   {"event":"ignored", the call's fields, "reason":R}  a call to NAME refused by domain or method
//   {"event":"sent","id":ID,"line":L,"timestamp":N}
//   {"event":"taken","id":ID,"line":L}                 a sent call seen taken by its recipient
//   {"event":"unsent","id":ID,"line":L,"reason":R}     not sent, or sent and not seen taken
//   {"event":"error","line":L,"reason":R}              an input line that is not a call
//   {"event":"notice","detail":TEXT}                   something to tell the user
// A value that is not UTF-8 comes as FIELD_hex instead of FIELD. id is left out when the input
// line gave none; line is the input line's number, counted from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vantrel/endpoint.h"

namespace vantrel::connect {

// Puts bytes into line as name when they are UTF-8, else as name_hex in lower-case hexadecimal.
void putBytes(nlohmann::ordered_json& line, const std::string& name, const std::string& bytes);

// Where a send came from: its input line and the id given there.
struct SendOrigin {
  std::uint64_t line = 0;
  std::optional<std::string> id;  // its JSON text, written as it stands
};

// The word an unsent event gives as its reason, such as "not-listening".
std::string_view unsentReasonWord(UnsentReason reason);

// The line for an event of the endpoint, ending in "\n". origin: for Sent, Taken and Unsent,
// when known.
std::string eventLine(const Event& event, const std::string& name, const SendOrigin* origin);

// {"event":"error",...} for input line number line.
std::string errorLine(std::uint64_t line, std::string_view reason);

// {"event":"unsent",...,"reason":"too-long","field":F} for a call whose value F is too long.
std::string tooLongLine(const SendOrigin& origin, std::string_view field);

// {"event":"notice","detail":detail}.
std::string noticeLine(std::string_view detail);

}  // namespace vantrel::connect
