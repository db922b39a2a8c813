// The outcome of one poll cycle: 0 to go on, anything else ends the program with that value as
// its exit status. Within a cycle the last step that fails decides the value.
#pragma once

#include <cstdint>

namespace vantrel {

using CycleResult = std::int32_t;

inline constexpr CycleResult CycleOk = 0;
inline constexpr CycleResult ViewFailed = -1;          // "MapViewOfFile failed"
inline constexpr CycleResult UnmapFailed = -2;         // "UnmapViewOfFile failed"
inline constexpr CycleResult SegmentCloseFailed = -3;  // "CloseHandle failed", the segment
inline constexpr CycleResult LockReleaseFailed = 1;    // "ReleaseMutex failed"
inline constexpr CycleResult LockCloseFailed = 2;      // "CloseHandle failed", the lock

}  // namespace vantrel
