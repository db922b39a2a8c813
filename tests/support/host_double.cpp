/*
 * Plays the platform's lock, segment, clock and output from plain member variables, so that a test
 * sets what the calls find and then reads back their sequence. Each operation goes through record
 * first, which counts and logs the call and tells whether it was told to fail; the operation's own
 * effect comes after that. Handles are the addresses of two private members and the view is the
 * segment's own storage, so a handle is recognised by comparing addresses. lastError_ is shared by
 * the operations, and a success does not clear it.
 */
#include "tests/support/host_double.h"

#include <cstdio>

namespace vantrel::testing {
namespace {

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

void HostDouble::failCall(const std::string& operation, int nth,
                          std::optional<std::uint32_t> error) {
  // The key is an absolute call number: after two ReleaseMutex calls, nth 1 is stored under 3 and
  // matches when record counts the third.
  failures_[operation][counts_[operation] + nth] = error;
}

bool HostDouble::record(const std::string& operation, const std::string& arguments,
                        const std::string& note) {
  const int number = ++counts_[operation];
  const std::string call = operation + "(" + arguments + ")" + note;
  calls.push_back(call);
  // The call is already counted and logged here but its failure is not yet looked up, so an
  // exception from the hook leaves the call in the log without its effect.
  if (onCall) onCall(call);
  const auto& failures = failures_[operation];
  const auto failure = failures.find(number);
  if (failure == failures.end()) return false;
  if (failure->second) lastError_ = *failure->second;
  return true;
}

// Reads the current count, so it must be asked before the same operation is recorded again.
bool HostDouble::failedWithError(const std::string& operation) {
  const auto& failures = failures_[operation];
  const auto failure = failures.find(counts_[operation]);
  return failure != failures.end() && failure->second.has_value();
}

std::string HostDouble::nameOf(const void* handle) const {
  if (handle == nullptr) return "none";
  if (handle == &lockObject_) return "lock";
  if (handle == &segmentObject_) return "segment";
  if (handle == segment.data()) return "view";
  return "unknown";
}

Handle HostDouble::OpenMutexA(std::uint32_t desiredAccess, bool inheritHandle, const char* name) {
  const bool fail =
      record("OpenMutexA", hex(desiredAccess) + "," + std::to_string(inheritHandle) + "," + name);
  if (!fail && lockExists) return &lockObject_;
  if (!fail) lastError_ = missingLockError;
  // An error given to failCall was already set by record and must survive; only a failure without
  // one falls back to this.
  if (fail && !failedWithError("OpenMutexA")) lastError_ = ErrorFileNotFound;
  return nullptr;
}

std::uint32_t HostDouble::waitOutcome(Handle handle, bool fail) {
  std::uint32_t result = WaitObject0;
  // A queued result is used up even when the wait fails: with WaitAbandoned and WaitObject0 queued
  // and the first wait told to fail, the second returns WaitObject0.
  if (!waitResults.empty()) {
    result = waitResults.front();
    waitResults.pop_front();
  }
  if (fail || handle != &lockObject_) return WaitFailed;
  // An abandoned lock is owned too, so it needs a release like any other.
  if (result == WaitObject0 || result == WaitAbandoned) ++lockDepth;
  return result;
}

std::uint32_t HostDouble::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  return waitOutcome(
      handle, record("WaitForSingleObject", nameOf(handle) + "," + std::to_string(milliseconds)));
}

std::uint32_t HostDouble::WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                                bool alertable) {
  return waitOutcome(
      handle, record("WaitForSingleObjectEx", nameOf(handle) + "," + std::to_string(milliseconds) +
                                                  "," + std::to_string(alertable)));
}

bool HostDouble::ReleaseMutex(Handle mutex) {
  if (record("ReleaseMutex", nameOf(mutex)) || mutex != &lockObject_ || lockDepth == 0) {
    return false;
  }
  --lockDepth;
  return true;
}

bool HostDouble::CloseHandle(Handle object) {
  const bool fail = record("CloseHandle", nameOf(object));
  return !fail && (object == &lockObject_ || object == &segmentObject_);
}

bool HostDouble::GetFileInformationByHandle(Handle object, ObjectIdentity& identity) {
  const bool fail = record("GetFileInformationByHandle", nameOf(object));
  if (fail || object != &lockObject_ || !lockIdentity) return false;
  identity = *lockIdentity;
  return true;
}

bool HostDouble::GetNamedObjectIdentity(const char* name, ObjectIdentity& identity) {
  const bool fail = record("GetNamedObjectIdentity", name);
  // Once the name is taken over, an empty lockUnderName means nothing is found, even if
  // lockIdentity is set.
  const std::optional<ObjectIdentity> named = lockNameTakenOver ? lockUnderName : lockIdentity;
  if (fail || !lockExists || !named) {
    if (!fail) lastError_ = ErrorFileNotFound;
    return false;
  }
  identity = *named;
  return true;
}

Handle HostDouble::OpenFileMappingA(std::uint32_t desiredAccess, bool inheritHandle,
                                    const char* name) {
  const bool fail = record("OpenFileMappingA",
                           hex(desiredAccess) + "," + std::to_string(inheritHandle) + "," + name);
  if (!fail && segmentExists) return &segmentObject_;
  if (!fail) lastError_ = missingSegmentError;
  if (fail && !failedWithError("OpenFileMappingA")) lastError_ = ErrorFileNotFound;
  return nullptr;
}

MappedView HostDouble::MapViewOfFile(Handle mapping, std::uint32_t desiredAccess,
                                     std::uint32_t fileOffsetHigh, std::uint32_t fileOffsetLow,
                                     std::size_t numberOfBytesToMap) {
  const bool fail =
      record("MapViewOfFile",
             nameOf(mapping) + "," + hex(desiredAccess) + "," + std::to_string(fileOffsetHigh) +
                 "," + std::to_string(fileOffsetLow) + "," + std::to_string(numberOfBytesToMap));
  if (fail || mapping != &segmentObject_) return {};
  // Offsets and length are only logged; the view is always the whole image.
  return {segment.data(), segment.size()};
}

bool HostDouble::UnmapViewOfFile(const void* baseAddress) {
  const bool fail = record("UnmapViewOfFile", nameOf(baseAddress));
  return !fail && baseAddress == segment.data();
}

std::uint32_t HostDouble::GetTickCount() {
  record("GetTickCount", "");
  return clock;
}

void HostDouble::Sleep(std::uint32_t milliseconds) {
  record("Sleep", std::to_string(milliseconds), lockDepth > 0 ? " [lock held]" : "");
  // Moves after the hook has run, and wraps at 32 bits: 4294967290 plus 10 gives 4.
  clock += milliseconds;
}

std::uint32_t HostDouble::GetLastError() {
  record("GetLastError", "");
  return lastError_;
}

bool HostDouble::write(std::string_view bytes) {
  if (record("write", std::string(bytes), lockDepth > 0 ? " [lock held]" : "")) return false;
  written.append(bytes);
  return true;
}

}  // namespace vantrel::testing
