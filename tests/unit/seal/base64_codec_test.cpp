#include "seal/base64_codec.h"

#include <gtest/gtest.h>

#include "seal/base64_block_decoder.h"
#include "seal/base64_spare_buffers.h"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace talvex::seal;

std::string Decoded(const std::string& text) {
  Base64Codec codec;
  codec.Decode(text.data(), static_cast<uint32_t>(text.size()));
  if (codec.GetDataLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(codec.GetData()), codec.GetDataLength());
}

std::string Encoded(const std::string& data) {
  Base64Codec codec;
  codec.Encode(reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<uint32_t>(data.size()));
  return codec.GetTextLength() ? std::string(codec.GetText(), codec.GetTextLength())
                               : std::string();
}

std::string WithLineBreaks(const std::string& text, size_t every) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += every) out += text.substr(i, every) + "\r\n";
  return out;
}

struct DecodeCase {
  const char* what;
  std::string text;
  std::string bytes;
};

class SealBase64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(SealBase64Decode, GivesTheBytes) {
  EXPECT_EQ(Decoded(GetParam().text), GetParam().bytes) << GetParam().what;
}

const DecodeCase kDecodeCases[] = {
    {"full group", "TWFu", "Man"},
    {"one pad", "TWE=", "Ma"},
    {"two pads", "TQ==", "M"},
    {"unpadded final pair", "TWE", "Ma"},
    {"unpadded final single", "TQ", "M"},
    {"lone final character adds nothing", "TWFuT", "Man"},
    {"lone character alone", "T", ""},
    {"empty", "", ""},
    {"line breaks", "TW\r\nFu\r\n", "Man"},
    {"spaces and tabs between groups", "TWFu \tTWFu", "ManMan"},
    {"bell and backspace dropped", "T\aW\bFu", "Man"},
    {"vertical tab and form feed dropped", "\vTW\fFu", "Man"},
    {"top bit set reads as without", "\xD4\xD7\xC6\xF5", "Man"},
    {"0xC1 reads as A", "\xC1\xC1\xC1\xC1", std::string(3, '\0')},
    {"top-bit pad", "TQ\xBD\xBD", "M"},
    {"joined padded texts", "TQ==TWE=TWFu", "MMaMan"},
    {"pad in first place stays 255", "=AAA", std::string("\xFC\0\0", 3)},
    {"outside alphabet keeps its bits", "A!AA", std::string("\x03\xE0\0", 3)},
    {"pad in third place only carries three", "TW=u", std::string("M\x60.", 3)},
    {"pad inside a short final group counts as a value", "TQ=", std::string("M\0", 2)},
};

// Named by position: the printed parameter holds pointers, which differ between the listing process and the run.
INSTANTIATE_TEST_SUITE_P(Table, SealBase64Decode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return "Case" + std::to_string(info.index); });

// Any subclass takes the per-group path; a plain codec takes the block path.
class PerGroupCodec : public Base64Codec {};

std::string WholeData(const Base64Codec& codec) {
  return codec.GetData() ? std::string(reinterpret_cast<const char*>(codec.GetData()),
                                        codec.GetDataCapacity())
                         : std::string();
}

std::string WholeText(const Base64Codec& codec) {
  return codec.GetText() ? std::string(codec.GetText(), codec.GetTextCapacity()) : std::string();
}

void ExpectSameDecoding(const std::string& earlier, const std::string& text, const char* what) {
  Base64Codec blocks;
  PerGroupCodec groups;
  blocks.Decode(earlier.data(), static_cast<uint32_t>(earlier.size()));
  groups.Decode(earlier.data(), static_cast<uint32_t>(earlier.size()));
  blocks.Decode(text.data(), static_cast<uint32_t>(text.size()));
  groups.Decode(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(blocks.GetDataLength(), groups.GetDataLength()) << what;
  EXPECT_EQ(blocks.GetTextLength(), groups.GetTextLength()) << what;
  EXPECT_EQ(WholeData(blocks), WholeData(groups)) << what;
  EXPECT_EQ(WholeText(blocks), WholeText(groups)) << what;
}

TEST(SealBase64Codec, BlockPathGivesThePerGroupResultForOddInputs) {
  std::string long_text;
  for (int i = 0; i < 700; ++i) long_text += "TWFu=Q\xC1\xBD!";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"pads in the middle", "TQ==TW=uTWFu=AAA"},
      {"pad in the second place", "T=Fu"},
      {"high-bit bytes", "\xD4\xD7\xC6\xF5\x80\xFF\xA0\x87"},
      {"all white space", " \t\r\n\a\b\v\f  \r\n"},
      {"single character", "Q"},
      {"one trailing character", "TWFuT"},
      {"two trailing characters", "TWFuTQ"},
      {"three trailing characters", "TWFuTWE"},
      {"trailing pads only", "TWFu="},
      {"outside the alphabet", "!@#$%^&*()_-~`{}|"},
      {"zero bytes", std::string("TW\0u\0\0\0\0", 8)},
      {"blocks of odd text with line breaks", WithLineBreaks(long_text, 76)},
  };
  for (const auto& c : cases) {
    ExpectSameDecoding("", c.text, c.what);
    ExpectSameDecoding(std::string(20000, 'x'), c.text, c.what);  // buffers hold an earlier result
  }
}

// Every byte the vector steps cannot take, at every place of their 16- and 32-byte chunks, in
// texts long and short enough to end a chunk anywhere: each vector level this processor has and
// the codec give the per-group result.
TEST(SealBase64Codec, EveryVectorLevelGivesThePerGroupResultAtEveryChunkBoundary) {
  using talvex::seal::Base64VectorLevel;
  const Base64VectorLevel here = DetectBase64VectorLevel();
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string clean;
  for (int i = 0; i < 160; ++i) clean += alphabet[(i * 37 + 11) % 64];
  const char odd[] = {'\r', '\n', ' ', '\a', '\b', '\t', '\x0E', '\x06', '=', '\xBD', '!', '\xC1', '\x80', '\0', '-', '\xFF'};
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 100; ++length) {
    texts.push_back(clean.substr(0, length));
    for (size_t at = 0; at < length; ++at)
      for (char c : odd) texts.push_back(clean.substr(0, at) + c + clean.substr(at + 1, length - at - 1));
  }
  for (size_t at = 0; at < clean.size(); ++at) {
    for (char c : {'\r', '=', '!'}) texts.push_back(clean.substr(0, at) + c + clean.substr(at + 1));
    texts.push_back(clean.substr(0, at) + "\r\n" + clean.substr(at));
  }

  size_t mismatches = 0;
  for (const std::string& text : texts) {
    const uint32_t length = static_cast<uint32_t>(text.size());
    PerGroupCodec groups;
    groups.Decode(text.data(), length);
    Base64Codec blocks;
    blocks.Decode(text.data(), length);
    bool same = WholeData(blocks) == WholeData(groups) && WholeText(blocks) == WholeText(groups) &&
                blocks.GetDataLength() == groups.GetDataLength() && blocks.GetTextLength() == groups.GetTextLength();
    for (Base64VectorLevel level : {Base64VectorLevel::None, Base64VectorLevel::Ssse3, Base64VectorLevel::Avx2}) {
      if (level > here) break;
      std::string kept(length + 32, '\x5A');
      std::string data(3 * (length / 4) + 3 + 32, '\x5A');
      const Base64BlockDecoding r = DecodeBase64Blocks(reinterpret_cast<const unsigned char*>(text.data()), length, &kept[0],
                                                       reinterpret_cast<unsigned char*>(&data[0]), level);
      same = same && r.textLength == groups.GetTextLength() && r.dataLength == groups.GetDataLength() &&
             kept.compare(0, r.textLength, WholeText(groups), 0, r.textLength) == 0 &&
             data.compare(0, r.dataEnd, WholeData(groups), 0, r.dataEnd) == 0 &&
             kept.find_first_not_of('\x5A', r.textWritten) == std::string::npos &&
             data.find_first_not_of('\x5A', r.dataWritten) == std::string::npos;
    }
    if (!same && ++mismatches <= 5) ADD_FAILURE() << "differs for text of " << length << " bytes: " << testing::PrintToString(text);
  }
  EXPECT_EQ(mismatches, 0u) << "of " << texts.size() << " texts";
}

std::string RandomText(size_t bytes, unsigned seed, size_t line) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const std::string text = Encoded(data);
  return line ? WithLineBreaks(text, line) : text;
}

// The seal path makes a new codec for every picture: it decodes into the memory the last codec
// gave back, not into new pages, and with the per-group result over the whole of both buffers
// whatever that memory held.
TEST(SealBase64Codec, NewCodecsDecodeIntoTheMemoryOfEndedOnesWithThePerGroupResult) {
  const std::string large = RandomText(300000, 1, 0);
  const std::string smaller = RandomText(230000, 2, 76) + "=A!\xC1";
  const std::string other = RandomText(290000, 3, 64);
  FreeSpareBuffers();  // nothing kept from the encodings above
  const void* ended[2];
  {
    Base64Codec first;
    first.DecodeString(large.c_str());
    ended[0] = first.GetData();
    ended[1] = first.GetText();
  }
  {
    Base64Codec next;
    next.DecodeString(large.c_str());
    EXPECT_TRUE(next.GetData() == ended[0] || next.GetData() == ended[1]);
    EXPECT_TRUE(next.GetText() == ended[0] || next.GetText() == ended[1]);
  }
  struct Step {
    const char* what;
    std::string earlier;  // what the ended codecs did, blocks and per-group alike
    bool encode;
    std::string text;
  };
  const Step steps[] = {{"after a larger decoding", large, false, smaller},
                        {"after a smaller decoding", smaller, false, other},
                        {"after an encoding", other, true, smaller},
                        {"after the same text", other, false, other}};
  for (const Step& step : steps) {
    for (int ended_kind = 0; ended_kind < 2; ++ended_kind) {
      {
        Base64Codec blocks_before;
        PerGroupCodec groups_before;
        Base64Codec& before = ended_kind == 0 ? blocks_before : groups_before;
        if (step.encode)
          before.EncodeString(step.earlier.c_str());
        else
          before.DecodeString(step.earlier.c_str());
      }
      Base64Codec blocks;  // first, so that it takes what the ended codec gave back
      blocks.DecodeString(step.text.c_str());
      PerGroupCodec groups;
      groups.DecodeString(step.text.c_str());
      EXPECT_EQ(blocks.GetDataLength(), groups.GetDataLength()) << step.what;
      EXPECT_EQ(blocks.GetTextLength(), groups.GetTextLength()) << step.what;
      EXPECT_TRUE(WholeData(blocks) == WholeData(groups)) << step.what << ", ended " << ended_kind;
      EXPECT_TRUE(WholeText(blocks) == WholeText(groups)) << step.what << ", ended " << ended_kind;
    }
  }
  FreeSpareBuffers();
}

// A subclass that changes a step of decoding still has it called.
class DashSkippingCodec : public Base64Codec {
 public:
  bool IsSkippedCharacter(unsigned char c) const override {
    return c == '-' || Base64Codec::IsSkippedCharacter(c);
  }
};

class InvertingCodec : public Base64Codec {
 public:
  void JoinGroup(unsigned char bytes[3], const unsigned char values[4]) const override {
    Base64Codec::JoinGroup(bytes, values);
    for (int i = 0; i < 3; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
  }
};

TEST(SealBase64Codec, OverridingSubclassesAreHonoured) {
  DashSkippingCodec dashes;
  dashes.DecodeString("TW-Fu-");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dashes.GetData()), dashes.GetDataLength()),
            "Man");
  EXPECT_EQ(std::string(dashes.GetText(), dashes.GetTextLength()), "TWFu");
  EXPECT_EQ(Decoded("TW-Fu-"), std::string("M\x6F\x85\xBB", 4));  // "-" is outside the alphabet

  InvertingCodec inverting;
  inverting.DecodeString("TWFu");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inverting.GetData()), 3),
            std::string("\xB2\x9E\x91", 3));
}

TEST(SealBase64Codec, InputInsideItsOwnBuffersDecodesAsThePerGroupPathDoes) {
  Base64Codec blocks;
  PerGroupCodec groups;
  for (Base64Codec* codec : {static_cast<Base64Codec*>(&blocks), static_cast<Base64Codec*>(&groups)}) {
    codec->EncodeString("Many hands make light work.");
    codec->Decode(reinterpret_cast<const char*>(codec->GetData()), codec->GetDataLength());
  }
  EXPECT_EQ(WholeData(blocks), WholeData(groups));
  EXPECT_EQ(WholeText(blocks), WholeText(groups));
  for (Base64Codec* codec : {static_cast<Base64Codec*>(&blocks), static_cast<Base64Codec*>(&groups)}) {
    codec->EncodeString("Many hands make light work.");
    codec->Decode(codec->GetText(), codec->GetTextLength());
  }
  EXPECT_EQ(WholeData(blocks), WholeData(groups));
  EXPECT_EQ(WholeText(blocks), WholeText(groups));
}

TEST(SealBase64Codec, EncodesGroupsWithPads) {
  EXPECT_EQ(Encoded("M"), "TQ==");
  EXPECT_EQ(Encoded("Ma"), "TWE=");
  EXPECT_EQ(Encoded("Man"), "TWFu");
  EXPECT_EQ(Encoded(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

TEST(SealBase64Codec, NewCodecEncodingNothingAllocatesNothing) {
  Base64Codec codec;
  codec.Encode(reinterpret_cast<const unsigned char*>(""), 0);
  EXPECT_EQ(codec.GetData(), nullptr);
  EXPECT_EQ(codec.GetText(), nullptr);
  EXPECT_EQ(codec.GetDataLength(), 0u);
  EXPECT_EQ(codec.GetTextLength(), 0u);
  codec.EncodeString(nullptr);
  codec.DecodeString(nullptr);
  EXPECT_EQ(codec.GetText(), nullptr);
}

TEST(SealBase64Codec, NullStringLeavesTheLastResult) {
  Base64Codec codec;
  codec.EncodeString("Man");
  codec.DecodeString(nullptr);
  codec.EncodeString(nullptr);
  EXPECT_EQ(std::string(codec.GetText()), "TWFu");
  EXPECT_EQ(codec.GetDataLength(), 3u);
}

TEST(SealBase64Codec, BuffersGrowToTheNextStepAboveTheRequest) {
  struct Growth {
    uint32_t asked;
    uint32_t capacity;
  };
  for (const Growth& g : {Growth{0, 0}, Growth{1, 4096}, Growth{4095, 4096}, Growth{4096, 8192},
                          Growth{8191, 8192}, Growth{8192, 12288}}) {
    Base64Codec codec;
    codec.PrepareTextBuffer(g.asked);
    codec.PrepareDataBuffer(g.asked);
    EXPECT_EQ(codec.GetTextCapacity(), g.capacity) << g.asked;
    EXPECT_EQ(codec.GetDataCapacity(), g.capacity) << g.asked;
    EXPECT_EQ(codec.GetText() == nullptr, g.capacity == 0) << g.asked;
  }
}

TEST(SealBase64Codec, BuffersNeverShrinkAndGrowOnlyWhenTooSmall) {
  Base64Codec codec;
  codec.PrepareTextBuffer(4095);
  codec.PrepareTextBuffer(4096);  // fits the 4096 already held
  EXPECT_EQ(codec.GetTextCapacity(), 4096u);
  codec.PrepareTextBuffer(4097);
  EXPECT_EQ(codec.GetTextCapacity(), 8192u);
  codec.PrepareTextBuffer(10);
  EXPECT_EQ(codec.GetTextCapacity(), 8192u);
}

TEST(SealBase64Codec, ShorterSecondOperationKeepsTheBufferAndReportsTheNewLength) {
  Base64Codec codec;
  const std::string longText = Encoded(std::string(9000, 'x'));
  codec.Decode(longText.data(), static_cast<uint32_t>(longText.size()));
  const uint32_t dataCapacity = codec.GetDataCapacity();
  const uint32_t textCapacity = codec.GetTextCapacity();
  ASSERT_EQ(codec.GetDataLength(), 9000u);

  codec.DecodeString("TWE=");
  EXPECT_EQ(codec.GetDataCapacity(), dataCapacity);
  EXPECT_EQ(codec.GetTextCapacity(), textCapacity);
  EXPECT_EQ(codec.GetDataLength(), 2u);
  EXPECT_EQ(codec.GetTextLength(), 4u);
  // Cleared before use: nothing of the first result lingers behind the second.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.GetData()), 4),
            std::string("Ma\0\0", 4));
  EXPECT_EQ(std::string(codec.GetText()), "TWE=");
}

TEST(SealBase64Codec, OperationsLeaveTheirInputBehind) {
  Base64Codec codec;
  codec.EncodeString("Man");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.GetData()), codec.GetDataLength()),
            "Man");
  codec.DecodeString("TW\r\nE=");
  EXPECT_EQ(std::string(codec.GetText(), codec.GetTextLength()), "TWE=");
}

TEST(SealBase64Codec, RoundTripsRandomDataOfManyLengths) {
  std::mt19937 random(20240601);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {3071u, 3072u, 3073u, 6143u, 6144u, 65537u, 300001u}) lengths.push_back(n);

  Base64Codec codec;  // reused, so growth and clearing are exercised too
  for (size_t n : lengths) {
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(random());
    codec.Encode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<uint32_t>(n));
    ASSERT_EQ(codec.GetTextLength(), 4 * ((n + 2) / 3)) << n;
    const std::string text =
        n ? std::string(codec.GetText(), codec.GetTextLength()) : std::string();
    ASSERT_EQ(text.find_first_of("\r\n"), std::string::npos) << n;
    if (n) {
      ASSERT_EQ(codec.GetText()[codec.GetTextLength()], '\0') << n;
    }

    std::string unpadded = text;
    unpadded.erase(unpadded.find_last_not_of('=') + 1);
    for (const std::string& form : {text, WithLineBreaks(text, 76), unpadded}) {
      codec.Decode(form.data(), static_cast<uint32_t>(form.size()));
      ASSERT_EQ(codec.GetDataLength(), n) << n;
      if (n) {
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(codec.GetData()), n), data) << n;
      }
    }
  }
}

}  // namespace
