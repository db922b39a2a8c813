// A HostObjects that stands in for the platform in unit tests, and the output the bridge writes
// to.
//
// It holds a segment image that MapViewOfFile hands out, a clock that only moves when a test
// (or Sleep) moves it, and records every call in order as text with its arguments, e.g.
// "WaitForSingleObject(lock,5000)" or "Sleep(100) [lock held]", so that a test can assert the
// exact sequence. A write of the output is recorded in the same sequence, with its bytes, as
// "write(Wait timeout\n)" (and " [lock held]" where it would make the player wait), and its
// bytes are kept in written. Any call of any operation can be told to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channel/channel_view.h"
#include "platform/host_objects.h"
#include "platform/output_sink.h"

namespace vantrel::testing {

class HostDouble : public HostObjects, public OutputSink {
 public:
  explicit HostDouble(std::size_t segmentLength = 65536) : segment(segmentLength, 0) {}

  // Makes the nth call of operation, counted from now (1 is the next one), fail the way the
  // platform's call fails: no handle, no view, false, or WaitFailed. With an error, GetLastError
  // reports it after that failure (a failed open reports ErrorFileNotFound otherwise).
  void failCall(const std::string& operation, int nth = 1,
                std::optional<std::uint32_t> error = std::nullopt);

  // A view over the segment image, for setting it up and inspecting it.
  ChannelView view() { return ChannelView(segment.data(), segment.size()); }

  std::vector<std::uint8_t> segment;
  std::uint32_t clock = 0;    // GetTickCount's reading; Sleep advances it
  bool lockExists = true;     // OpenMutexA finds the lock
  bool segmentExists = true;  // OpenFileMappingA finds the segment
  // What the next waits return; WaitObject0 when empty. WaitIoCompletion stands for a request
  // to end that cut an alertable wait short.
  std::deque<std::uint32_t> waitResults;
  // What GetFileInformationByHandle tells of the lock; none, as on Windows, makes it fail. None
  // unless a test sets one: a lock without identity is never looked up by its name, so a cycle's
  // calls are those of every platform.
  std::optional<ObjectIdentity> lockIdentity;
  // What GetNamedObjectIdentity finds under the lock's name: the lock that OpenMutexA opens,
  // until a test takes the name over; then lockUnderName (none: no object under the name).
  bool lockNameTakenOver = false;
  std::optional<ObjectIdentity> lockUnderName;
  // What GetLastError reports after an open that found no lock or no segment: ErrorAccessDenied
  // stands for an object of another user.
  std::uint32_t missingLockError = ErrorFileNotFound;
  std::uint32_t missingSegmentError = ErrorFileNotFound;
  int lockDepth = 0;  // levels of ownership the caller holds
  std::vector<std::string> calls;
  std::string written;  // every byte written to the output, failed writes left out
  // Runs after each call is recorded, with its text; a test may throw from it.
  std::function<void(const std::string&)> onCall;

  Handle OpenMutexA(std::uint32_t desiredAccess, bool inheritHandle, const char* name) override;
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
  std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                      bool alertable) override;
  bool ReleaseMutex(Handle mutex) override;
  bool CloseHandle(Handle object) override;
  bool GetFileInformationByHandle(Handle object, ObjectIdentity& identity) override;
  bool GetNamedObjectIdentity(const char* name, ObjectIdentity& identity) override;
  Handle OpenFileMappingA(std::uint32_t desiredAccess, bool inheritHandle,
                          const char* name) override;
  MappedView MapViewOfFile(Handle mapping, std::uint32_t desiredAccess,
                           std::uint32_t fileOffsetHigh, std::uint32_t fileOffsetLow,
                           std::size_t numberOfBytesToMap) override;
  bool UnmapViewOfFile(const void* baseAddress) override;
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetLastError() override;
  bool write(std::string_view bytes) override;

 private:
  // Records the call and tells whether it is one that was told to fail.
  // A failure told to come with an error sets lastError_ to it.
  bool record(const std::string& operation, const std::string& arguments,
              const std::string& note = "");
  std::string nameOf(const void* handle) const;
  // Whether the call of operation just recorded failed with an error of its own.
  bool failedWithError(const std::string& operation);
  // The outcome of a wait that has been recorded and was or was not told to fail.
  std::uint32_t waitOutcome(Handle handle, bool fail);

  std::map<std::string, int> counts_;
  std::map<std::string, std::map<int, std::optional<std::uint32_t>>> failures_;
  std::uint32_t lastError_ = 0;
  char lockObject_ = 0;
  char segmentObject_ = 0;
};

}  // namespace vantrel::testing
