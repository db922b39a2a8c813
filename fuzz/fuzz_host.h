// A HostObjects that hands one cycle a segment image taken from a fuzz input, and the output the
// cycle writes to.
//
// The lock is always acquired, pauses take no time and the clock stands still, so that one
// input always runs the same cycle. The image lives in a heap block of exactly its length:
// AddressSanitizer then reports the first byte read or written past the view's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include <string>
#include <string_view>

#include "platform/host_objects.h"
#include "platform/output_sink.h"

namespace vantrel::testing {

class FuzzHost final : public HostObjects, public OutputSink {
 public:
  static constexpr std::uint32_t Clock = 4242;

  // A length of 0 still gets a block of its own, so that the cycle sees an empty view rather
  // than a failed mapping.
  explicit FuzzHost(std::span<const std::uint8_t> image)
      : image_(new std::uint8_t[image.size()]), length_(image.size()) {
    if (!image.empty()) std::memcpy(image_.get(), image.data(), image.size());
  }

  std::uint8_t* image() const { return image_.get(); }
  std::size_t length() const { return length_; }
  // Levels of the lock's ownership not given back yet.
  int lockDepth() const { return lockDepth_; }
  bool viewMapped() const { return viewMapped_; }
  // Everything written to the output, and whether any of it was written with the lock owned or
  // the view mapped.
  const std::string& written() const { return written_; }
  bool wroteInsideTheLockedRegion() const { return wroteInside_; }

  Handle OpenMutexA(std::uint32_t, bool, const char*) override { return &lock_; }
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t) override {
    if (handle != &lock_) return WaitFailed;
    ++lockDepth_;
    return WaitObject0;
  }
  std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds, bool) override {
    return WaitForSingleObject(handle, milliseconds);
  }
  bool ReleaseMutex(Handle mutex) override {
    if (mutex != &lock_ || lockDepth_ == 0) return false;
    --lockDepth_;
    return true;
  }
  bool CloseHandle(Handle object) override { return object == &lock_ || object == &segment_; }
  bool GetFileInformationByHandle(Handle object, ObjectIdentity& identity) override {
    identity = {};
    return object == &lock_;
  }
  // The lock under the name is always the one held: nothing replaces the player here.
  bool GetNamedObjectIdentity(const char*, ObjectIdentity& identity) override {
    identity = {};
    return true;
  }
  Handle OpenFileMappingA(std::uint32_t, bool, const char*) override { return &segment_; }
  MappedView MapViewOfFile(Handle mapping, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::size_t) override {
    if (mapping != &segment_ || viewMapped_) return {};
    viewMapped_ = true;
    return {image_.get(), length_};
  }
  bool UnmapViewOfFile(const void* baseAddress) override {
    if (baseAddress != image_.get() || !viewMapped_) return false;
    viewMapped_ = false;
    return true;
  }
  std::uint32_t GetTickCount() override { return Clock; }
  void Sleep(std::uint32_t) override {}
  std::uint32_t GetLastError() override { return 0; }  // nothing here fails to open
  bool write(std::string_view bytes) override {
    if (lockDepth_ != 0 || viewMapped_) wroteInside_ = true;
    written_.append(bytes);
    return true;
  }

 private:
  std::unique_ptr<std::uint8_t[]> image_;
  std::size_t length_;
  int lockDepth_ = 0;
  bool viewMapped_ = false;
  std::string written_;
  bool wroteInside_ = false;
  char lock_ = 0;
  char segment_ = 0;
};

}  // namespace vantrel::testing
