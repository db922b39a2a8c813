// Writes the fuzz targets' seed corpus: real segments, laid out byte by byte here so that a
// reader can see what each seed is, and so that the channel code under test does not also
// make its own inputs.
//
//   make_corpus <directory>   writes <directory>/poll_cycle_fuzz/*, endpoint_cycle_fuzz/*,
//                             dump_bytes_fuzz/*, channel_reads_fuzz/* and channel_report_fuzz/*
//
// A poll_cycle_fuzz seed is one byte of the bridge's state at entry (bit 0: registered, bit 1:
// reply pending, bit 2: compact form), then the image. Each image that reaches the registry is
// written twice: as it is, and as <name>-compact, its first 1048 bytes and then its bytes from
// the registry's start on, leaving out the zero bytes between. The same images seed
// endpoint_cycle_fuzz, behind its own settings byte. A dump_bytes_fuzz seed is the
// offset and the count, each signed 32-bit little-endian, and then the image. A
// channel_reads_fuzz seed, and a channel_report_fuzz seed the same, is one byte of form (bit 0:
// compact, as above), then the image: in compact form when it reaches the registry, as it is
// otherwise.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::testing {
namespace {

using Image = std::vector<std::uint8_t>;

constexpr std::size_t SegmentLength = 65536;  // what the player creates
constexpr std::size_t RegistryStart = 0xA010;
constexpr std::size_t RegistryLimit = 0xFFFF;

constexpr std::uint8_t Unregistered = 0;
constexpr std::uint8_t Registered = 1;
constexpr std::uint8_t ReplyPending = 2;
constexpr std::uint8_t Compact = 4;
// What a compact seed keeps before the registry: as far as a message body can reach.
constexpr std::size_t SlotRegionLength = 16 + 4 * (3 + 255);

void putU32(Image& image, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void putText(Image& image, std::size_t offset, std::string_view text) {
  for (char c : text) image[offset++] = static_cast<std::uint8_t>(c);
}

// A call of method on addressee from domain with one argument, its four short strings from
// offset 16 on; the size is the body's length unless given.
void putCall(Image& image, std::string_view addressee, std::string_view domain,
             std::string_view method, std::string_view argument, std::uint32_t timestamp,
             std::optional<std::uint32_t> size = std::nullopt) {
  std::size_t at = 16;
  for (std::string_view text : {addressee, domain, method, argument}) {
    image[at] = 2;
    image[at + 1] = 0;
    image[at + 2] = static_cast<std::uint8_t>(text.size());
    putText(image, at + 3, text);
    at += 3 + text.size();
  }
  putU32(image, 8, timestamp);
  putU32(image, 12, size.value_or(static_cast<std::uint32_t>(at - 16)));
}

// Zero-terminated names from the registry's start on; returns the offset after them.
std::size_t putRegistry(Image& image, std::initializer_list<std::string_view> names) {
  std::size_t at = RegistryStart;
  for (std::string_view name : names) {
    putText(image, at, name);
    at += name.size();
    image[at++] = 0;
  }
  return at;
}

// Fills the registry from at on with distinct entries of up to 15 letters, the last one cut so
// that its zero lies at end - 1: the next entry starts at end.
void fillRegistry(Image& image, std::size_t at, std::size_t end) {
  for (int number = 0; at < end - 1; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "listener:%06d", number);
    std::string_view text(name, std::min<std::size_t>(15, end - 1 - at));
    putText(image, at, text);
    at += text.size();
    image[at++] = 0;
  }
}

bool write(const std::filesystem::path& file, const Image& bytes) {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

// endpoint_cycle_fuzz's settings byte: two cycles (bits 0-1), a send handed over (bit 3), a
// clock that moves 3 s per reading (bit 4); bit 2 is the compact form, as above.
constexpr std::uint8_t EndpointTwoCyclesAndASend = 0x09;
constexpr std::uint8_t EndpointMovingClock = 0x10;

class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}

  void cycleSeed(const std::string& name, std::uint8_t state, const Image& image) {
    Image seed{state};
    seed.insert(seed.end(), image.begin(), image.end());
    add("poll_cycle_fuzz", name, seed);
    // The endpoint's cycles take the same images: two cycles with a send handed over, and in
    // compact form with a clock that runs the send out of time.
    Image endpoint{EndpointTwoCyclesAndASend};
    endpoint.insert(endpoint.end(), image.begin(), image.end());
    add("endpoint_cycle_fuzz", name, endpoint);

    if (image.size() <= RegistryStart) return;
    Image compact{static_cast<std::uint8_t>(state | Compact)};
    if (!appendCompact(name, image, compact)) return;
    add("poll_cycle_fuzz", name + "-compact", compact);
    Image endpointCompact{
        static_cast<std::uint8_t>(EndpointTwoCyclesAndASend | EndpointMovingClock | Compact)};
    if (!appendCompact(name, image, endpointCompact)) return;
    add("endpoint_cycle_fuzz", name + "-compact", endpointCompact);
  }

  void dumpSeed(const std::string& name, std::int32_t offset, std::int32_t count,
                const Image& image) {
    Image seed(8);
    putU32(seed, 0, static_cast<std::uint32_t>(offset));
    putU32(seed, 4, static_cast<std::uint32_t>(count));
    seed.insert(seed.end(), image.begin(), image.end());
    add("dump_bytes_fuzz", name, seed);
  }

  // The same seeds serve channel_reads_fuzz and channel_report_fuzz, whose inputs take one form.
  void readsSeed(const std::string& name, const Image& image) {
    if (image.size() <= RegistryStart) {
      Image seed{0};
      seed.insert(seed.end(), image.begin(), image.end());
      add("channel_reads_fuzz", name, seed);
      add("channel_report_fuzz", name, seed);
      return;
    }
    Image seed{1};
    if (!appendCompact(name, image, seed)) return;
    add("channel_reads_fuzz", name, seed);
    add("channel_report_fuzz", name, seed);
  }

  // vantrel-connect's targets take bytes as they are.
  void connectSeed(const char* target, const std::string& name, std::string_view bytes) {
    add(target, name, Image(bytes.begin(), bytes.end()));
  }

  bool ok() const { return ok_; }

 private:
  // Appends image in compact form to seed: its slot's region, then its registry's region. False,
  // with the corpus marked failed, when bytes lie between them.
  bool appendCompact(const std::string& name, const Image& image, Image& seed) {
    const auto gapBegin = image.begin() + SlotRegionLength;
    const auto gapEnd = image.begin() + RegistryStart;
    if (std::any_of(gapBegin, gapEnd, [](std::uint8_t b) { return b != 0; })) {
      std::fprintf(stderr, "make_corpus: %s has bytes between slot and registry\n", name.c_str());
      ok_ = false;
      return false;
    }
    seed.insert(seed.end(), image.begin(), gapBegin);
    seed.insert(seed.end(), gapEnd, image.end());
    return true;
  }

  void add(const char* target, const std::string& name, const Image& seed) {
    std::error_code error;
    std::filesystem::create_directories(root_ / target, error);
    if (error || !write(root_ / target / name, seed)) {
      std::fprintf(stderr, "make_corpus: cannot write %s/%s\n", target, name.c_str());
      ok_ = false;
    }
  }

  std::filesystem::path root_;
  bool ok_ = true;
};

void makeCycleSeeds(Corpus& corpus) {
  // The segment as the player creates it: the first cycle registers at 0xA010.
  corpus.cycleSeed("empty-registry", Unregistered, Image(SegmentLength));

  // A call waiting while the movie listens: one cycle registers, receives, acknowledges and
  // replies.
  Image waiting(SegmentLength);
  putCall(waiting, "localhost:toExe", "localhost", "swfSays", "hello", 1000);  // size 48
  putRegistry(waiting, {"localhost:fromExe"});
  corpus.cycleSeed("waiting-call", Unregistered, waiting);

  // The same call already acknowledged (size 0) still matches and arms the reply, which then
  // goes into the free slot without a Received line.
  Image acknowledged(SegmentLength);
  putCall(acknowledged, "localhost:toExe", "localhost", "swfSays", "hello", 0, 0);
  putRegistry(acknowledged, {"localhost:toExe", "localhost:fromExe"});
  corpus.cycleSeed("acknowledged-call", Registered, acknowledged);

  // Our own reply still waiting for the movie: both names listed, the slot taken, a second
  // reply pending that has to wait.
  Image reply(SegmentLength);
  putCall(reply, "localhost:fromExe", "localhost", "exeSays", "Ok from exe!", 1000);  // size 57
  putRegistry(reply, {"localhost:toExe", "localhost:fromExe"});
  corpus.cycleSeed("standing-reply", ReplyPending, reply);

  // Entries up to the limit with no empty one, the recipient among them: registering fails,
  // the pending reply goes out.
  Image full(SegmentLength);
  fillRegistry(full, putRegistry(full, {"localhost:fromExe"}), RegistryLimit + 1);
  corpus.cycleSeed("full-registry", ReplyPending, full);

  // No zero byte from the registry's start to the segment's end.
  Image unterminated(SegmentLength);
  for (std::size_t at = RegistryStart; at < SegmentLength; ++at) unterminated[at] = 'x';
  corpus.cycleSeed("registry-without-terminators", Unregistered, unterminated);

  // The list ends at 0xFFFE, the last place an entry may start: the own name's 16 bytes do not
  // fit in a segment of 64 KiB, and do fit in a longer one.
  Image nearLimit(SegmentLength);
  fillRegistry(nearLimit, RegistryStart, RegistryLimit - 1);
  corpus.cycleSeed("registry-ends-at-fffe", Unregistered, nearLimit);
  nearLimit.resize(SegmentLength + 16);
  corpus.cycleSeed("registry-ends-at-fffe-longer-segment", Unregistered, nearLimit);

  // An empty registry in an image that ends exactly where the own name and its zero would
  // end, and in one a byte shorter.
  corpus.cycleSeed("room-for-the-own-name-exactly", Unregistered, Image(RegistryStart + 16));
  corpus.cycleSeed("one-byte-short-of-room", Unregistered, Image(RegistryStart + 15));

  // Images that end before the registry: a waiting call in 80 bytes, and a call whose argument
  // ends exactly at the end of a 74-byte image, the shortest segment a player may offer.
  Image shortImage(80);
  putCall(shortImage, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  corpus.cycleSeed("short-image", Unregistered, shortImage);
  Image minimal(74);
  putCall(minimal, "localhost:toExe", "localhost", "swfSays", "hello from swf!", 1000);
  corpus.cycleSeed("74-byte-image", Registered | ReplyPending, minimal);
  minimal[58] = 16;  // the argument's length byte: now one byte longer than the image holds
  corpus.cycleSeed("argument-one-byte-past-the-end", Registered | ReplyPending, minimal);

  // An addressee of 20 bytes with the own name before a zero byte, and an argument with a
  // zero byte inside: both read as C strings.
  Image zeros(128);
  putCall(zeros, std::string_view("localhost:toExe\0abcd", 20), "localhost", "swfSays",
          std::string_view("hel\0lo", 6), 1000);
  corpus.cycleSeed("zero-bytes-inside-values", Unregistered, zeros);

  corpus.cycleSeed("empty-image", Unregistered, Image{});
}

void makeDumpSeeds(Corpus& corpus) {
  Image abc(20);
  putText(abc, 0, "abc");
  corpus.dumpSeed("abc-and-17-zeros", 0, 20, abc);

  Image slot(74);
  putCall(slot, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  corpus.dumpSeed("slot", 8, 66, slot);
  corpus.dumpSeed("range-cut-at-the-end", 60, 100, slot);
  corpus.dumpSeed("negative-offset", -1, 16, slot);
  corpus.dumpSeed("offset-at-the-end", 74, 1, slot);
  corpus.dumpSeed("count-zero", 0, 0, slot);
  corpus.dumpSeed("count-negative", 0, -5, slot);

  Image everyByte(256);
  for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<std::uint8_t>(i);
  corpus.dumpSeed("every-byte-value-count-max", 0, INT32_MAX, everyByte);
}

void makeReadsSeeds(Corpus& corpus) {
  // A call for the bridge, both names listed and an empty entry after them.
  Image call(SegmentLength);
  putCall(call, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  putRegistry(call, {"localhost:toExe", "localhost:fromExe"});
  corpus.readsSeed("call-and-two-names", call);

  // The bridge's reply, and a full registry with the recipient first.
  Image reply(SegmentLength);
  putCall(reply, "localhost:fromExe", "localhost", "exeSays", "Ok from exe!", 1000);
  fillRegistry(reply, putRegistry(reply, {"localhost:fromExe"}), RegistryLimit + 1);
  corpus.readsSeed("reply-and-full-registry", reply);

  // No zero byte from the registry's start to the view's end.
  Image unterminated(SegmentLength);
  for (std::size_t at = RegistryStart; at < SegmentLength; ++at) unterminated[at] = 'x';
  corpus.readsSeed("registry-without-terminators", unterminated);

  // Entries up to the view's end, the last one cut off before its zero.
  Image cutOff(RegistryStart + 40);
  putRegistry(cutOff, {"localhost:fromExe", "localhost:toExe"});
  putText(cutOff, RegistryStart + 34, "cutoff");
  corpus.readsSeed("last-entry-cut-off-by-the-view", cutOff);

  // The last entry starts at 0xFFFE and runs past the limit in a longer view.
  Image pastLimit(SegmentLength + 32);
  fillRegistry(pastLimit, RegistryStart, RegistryLimit - 1);
  putText(pastLimit, RegistryLimit - 1, "localhost:fromExe");
  corpus.readsSeed("entry-running-past-the-limit", pastLimit);

  // A call whose argument runs one byte past a 74-byte view, and values with zero bytes.
  Image past(74);
  putCall(past, "localhost:toExe", "localhost", "swfSays", "hello from swf!", 1000);
  past[58] = 16;
  corpus.readsSeed("argument-one-byte-past-the-end", past);
  Image zeros(128);
  putCall(zeros, std::string_view("localhost:toExe\0abcd", 20), "localhost", "swfSays",
          std::string_view("hel\0lo", 6), 1000);
  corpus.readsSeed("zero-bytes-inside-values", zeros);

  corpus.readsSeed("empty-image", Image{});
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {

void makeConnectSeeds(Corpus& corpus) {
  // Input lines: good calls among bad ones, values as hex, an id of each kind, a line end "\r\n".
  corpus.connectSeed(
      "connect_lines_fuzz", "calls-and-errors",
      "{\"to\":\"localhost:fromExe\",\"method\":\"exeSays\",\"text\":\"Ok\",\"id\":7}\n"
      "{\"to\":\"a\",\"method\":\"m\",\"text_hex\":\"fffe\",\"id\":{\"k\":[1,null]}}\r\n"
      "not json\n"
      "{\"to\":\"a\",\"text\":\"no method\"}\n"
      "[\"an array\"]\n"
      "{\"to_hex\":\"61\",\"method\":\"m\",\"text\":\"\\u00e9t\\u00e9\",\"id\":\"s\"}");
  corpus.connectSeed("connect_lines_fuzz", "not-utf-8",
                     "{\"to\":\"a\xff\",\"method\":\"m\",\"text\":\"x\"}\n"
                     "{\"to\":\"a\",\"method\":\"m\",\"text_hex\":\"abc\"}\n");
  // Events: a call with a text that is not UTF-8, a sent call with an id, a notice.
  const auto event = [](std::uint8_t kind, std::string_view values, std::string_view id) {
    std::string bytes{static_cast<char>(kind), 0, 1, 0, 0, 0, 0x22, static_cast<char>(0xA0), 0, 0};
    bytes.append(values);
    bytes.append(id);
    return bytes;
  };
  corpus.connectSeed("connect_events_fuzz", "call-not-utf-8",
                     event(4,
                           std::string("\x0flocalhost:toExe\x09localhost\x07swfSays\x02\xff\xfe"
                                       "\x00\x0flocalhost:toExe",
                                       54),
                           ""));
  corpus.connectSeed("connect_events_fuzz", "sent-with-id",
                     event(6, std::string("\x00\x00\x00\x00\x00\x00", 6), "{\"id\":[7,\"x\"]}"));
  corpus.connectSeed("connect_events_fuzz", "notice",
                     event(8, std::string("\x00\x00\x00\x00\x05h\xc3\xa9!\xc3\x00", 11), ""));
}

}  // namespace vantrel::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <directory>\n");
    return 2;
  }
  vantrel::testing::Corpus corpus{std::filesystem::path(argv[1])};
  vantrel::testing::makeCycleSeeds(corpus);
  vantrel::testing::makeDumpSeeds(corpus);
  vantrel::testing::makeReadsSeeds(corpus);
  vantrel::testing::makeConnectSeeds(corpus);
  return corpus.ok() ? 0 : 1;
}
