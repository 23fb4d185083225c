// The frame reader on damaged and hostile byte streams: every input ends in
// a frame or a clean error, and no allocation follows a peer's word alone.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frames/frame_format.h"
#include "frames/frame_reader.h"
#include "frames/payload_packing.h"
#include "frames/wire_fields.h"
#include "loaders/crypt_library.h"
#include "streams/stream_bytes.h"

namespace vantor {
namespace {

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const std::vector<std::string> kPlain;
const std::vector<std::string> kDefaultName{kDefaultPackName};

// Reads frames from `input` until it is used up or an error ends it; returns
// the number of frames read.
int readAll(std::span<const uint8_t> input, bool unpack, int64_t maxBody = 1 << 20) {
  SpanFrameSource source(input);
  vcl::TMemoryStream body;
  int frames = 0;
  try {
    while (!source.exhausted()) {
      const FrameRead f = readFrame(source, FrameLimits{maxBody}, unpack ? kDefaultName : kPlain, body);
      EXPECT_LE(f.length, maxBody);
      EXPECT_EQ(f.length, body.Size());
      if (frameKind(f.code) == FrameKind::Progress) {
        try {
          parseProgressPush(body.Bytes());
        } catch (const EFrameError&) {
        }
      }
      ++frames;
    }
  } catch (const EFrameError&) {
  }
  return frames;
}

TEST(FrameStream, WellFormedFramesReadOneAfterAnother) {
  const std::string stream = buildFrameHeader(3, false, "0000", "0500") + "abc" +
                             buildFrameHeader(0, false, "0007", "0302") +
                             buildFrameHeader(24, false, "0000", "0300") + "0000000100000064" + "00000032";
  const auto input = bytes(stream);
  SpanFrameSource source(input);
  vcl::TMemoryStream body;
  const FrameRead first = readFrame(source, {}, kPlain, body);
  EXPECT_EQ(first.code, "0500");
  EXPECT_EQ(streamText(body), "abc");
  EXPECT_EQ(readFrame(source, {}, kPlain, body).code, "0302");
  EXPECT_EQ(body.Size(), 0);
  readFrame(source, {}, kPlain, body);
  const ProgressPush p = parseProgressPush(body.Bytes());
  EXPECT_EQ(p.min, 1);
  EXPECT_EQ(p.max, 100);
  EXPECT_EQ(p.position, 50);
  EXPECT_TRUE(source.exhausted());
}

TEST(FrameStream, DamagedFramesEndInAnError) {
  const std::string cases[] = {
      "0000zz0000000000500",                                      // header cut short
      "00zz0000000000000500",                                     // length not hexadecimal
      "-0000001000000000500x",                                    // sign in the length
      buildFrameHeader(100, false, "0000", "0500") + "only ten..",  // body cut short
      "FFFFFFFF0000000005000",                                    // 4 GB announced
  };
  for (const std::string& c : cases) {
    const auto input = bytes(c);
    SpanFrameSource source(input);
    vcl::TMemoryStream body;
    EXPECT_THROW(readFrame(source, {}, kPlain, body), EFrameError) << c;
  }
  EXPECT_THROW(parseProgressPush(bytes("00000001")), EFrameError);
  EXPECT_THROW(parseProgressPush(bytes("0000000100000002000000XX")), EFrameError);
}

TEST(FrameStream, AnnouncedLengthAboveTheCapIsRefusedBeforeReading) {
  const std::string header = buildFrameHeader(5000, false, "0000", "0500");
  const auto input = bytes(header);
  SpanFrameSource source(input);  // no body at all: a reader that trusted the length would wait or allocate
  vcl::TMemoryStream body;
  EXPECT_THROW(readFrame(source, FrameLimits{4096}, kPlain, body), EFrameError);
  EXPECT_EQ(body.Size(), 0);
}

// A packed body is unpacked under the names given, in turn; one that gives
// no payload under any of them (no archive, or an archive under another
// name) leaves an empty body with the reason, and the stream in step.
// Before, such a body was read as an empty answer without a word.
TEST(FrameStream, PackedBodiesUnpackUnderTheNamesGivenOrSayWhyNot) {
  ASSERT_TRUE(LoadCryptLibraryOnce());
  vcl::TMemoryStream plain, archive;
  writeBytes(plain, "payload");
  packPayload(plain, archive, "Other");
  const std::string other(streamText(archive));
  packPayload(plain, archive, kDefaultPackName);
  const std::string usual(streamText(archive));
  const struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> names;
    std::string payload;  // empty: none, with a reason
  } cases[] = {
      {"no archive", "hello", kDefaultName, ""},
      {"packed under another name", other, kDefaultName, ""},
      {"packed under the first name", other, {"Other", kDefaultPackName}, "payload"},
      {"packed under the second name", usual, {"Other", kDefaultPackName}, "payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = bytes(buildFrameHeader(uint32_t(c.body.size()), true, "0000", "0500") + c.body);
    SpanFrameSource source(input);
    vcl::TMemoryStream body;
    const FrameRead f = readFrame(source, {}, c.names, body);
    EXPECT_EQ(streamText(body), c.payload);
    EXPECT_EQ(f.length, int64_t(c.payload.size()));
    EXPECT_EQ(f.unpackFailure.empty(), !c.payload.empty()) << f.unpackFailure;
    EXPECT_EQ(f.unpackFailure.find("Other"), std::string::npos) << "the name is no one's business";
    EXPECT_TRUE(source.exhausted());  // the stream stays in step
  }
}

// Random bytes, and random damage to valid streams, plain and packed.
TEST(FrameStream, RandomAndMutatedStreamsNeverCrash) {
  ASSERT_TRUE(LoadCryptLibraryOnce());
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string valid;
  for (const char* code : {"0500", "0300", "0301", "0303", "0302", "0815"})
    valid += buildFrameHeader(24, false, "0000", code) + "0000000A0000001400000005";
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input;
    if (round % 3 == 0) {
      input.resize(size_t(byte(random)) * 4);
      for (auto& b : input) b = uint8_t(byte(random));
    } else {
      input.assign(valid.begin(), valid.end());
      for (int flips = 1 + byte(random) % 6; flips > 0; --flips)
        input[size_t(byte(random) * 997 + byte(random)) % input.size()] = uint8_t(byte(random));
      if (round % 5 == 0) input.resize(size_t(byte(random)) % input.size());
      // Keep length fields hexadecimal now and then, so bodies are reached.
      if (round % 2 == 0 && input.size() >= 7) std::copy_n("0000001", 7, input.begin());
    }
    readAll(input, round % 4 == 1, 512);
  }
}

}  // namespace
}  // namespace vantor
