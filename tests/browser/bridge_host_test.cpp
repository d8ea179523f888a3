// The host's framing on a real pipe, and the refusals a session makes before anything reaches
// the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "bridge/host/caller_check.h"
#include "bridge/host/framing.h"
#include "bridge/host/json.h"
#include "bridge/host/request_id.h"
#include "bridge/host/session.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "win/handles.h"

namespace talvex::bridge {
namespace {

std::string Prefix(size_t n) {
  return std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
}

struct FrameCase {
  const char* name;
  std::string bytes;                 // what the browser wrote before closing the pipe
  std::vector<FrameResult> results;  // what the reader sees, in order
  std::vector<size_t> lengths;       // the length of each message read
};

// The pipe is written from a second thread, as the browser writes while the host reads.
std::vector<FrameResult> ReadAll(const std::string& bytes, std::vector<size_t>& lengths) {
  win::unique_handle read_end, write_end;
  EXPECT_TRUE(::CreatePipe(read_end.put(), write_end.put(), nullptr, 0));
  const HANDLE pipe = write_end.release();  // the writer closes it, as the browser does
  std::thread writer([pipe, &bytes] {
    DWORD done = 0;
    for (size_t at = 0; at < bytes.size(); at += done)
      if (!::WriteFile(pipe, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &done, nullptr)) break;
    ::CloseHandle(pipe);
  });
  std::vector<FrameResult> results;
  for (;;) {
    std::string message;
    const FrameResult result = ReadFrame(read_end.get(), kRequestLimit, message);
    results.push_back(result);
    if (result == FrameResult::kMessage) lengths.push_back(message.size());
    if (result == FrameResult::kEnd || result == FrameResult::kTruncated) break;
  }
  writer.join();
  return results;
}

TEST(BridgeFraming, LengthsAndEndsAsTheBrowserSendsThem) {
  const std::string ten(10, 'a'), crlf(0x0A0D, 'b'), eof_byte(0x1A, 'c'), mib(kRequestLimit, 'd');
  const FrameCase cases[] = {
      {"length 0x0A", Prefix(10) + ten, {FrameResult::kMessage, FrameResult::kEnd}, {10}},
      {"length 0x0D0A", Prefix(0x0A0D) + crlf, {FrameResult::kMessage, FrameResult::kEnd}, {0x0A0D}},
      {"length 0x1A", Prefix(0x1A) + eof_byte, {FrameResult::kMessage, FrameResult::kEnd}, {0x1A}},
      {"empty message", Prefix(0) + Prefix(2) + "{}", {FrameResult::kMessage, FrameResult::kMessage, FrameResult::kEnd}, {0, 2}},
      {"truncated length", std::string("\x05\x00", 2), {FrameResult::kTruncated}, {}},
      {"truncated body", Prefix(100) + std::string(10, 'e'), {FrameResult::kTruncated}, {}},
      {"exactly the limit", Prefix(mib.size()) + mib, {FrameResult::kMessage, FrameResult::kEnd}, {kRequestLimit}},
      {"one byte more, then a message", Prefix(mib.size() + 1) + mib + "d" + Prefix(2) + "{}",
       {FrameResult::kTooLarge, FrameResult::kMessage, FrameResult::kEnd}, {2}},
  };
  for (const FrameCase& c : cases) {
    std::vector<size_t> lengths;
    const std::vector<FrameResult> results = ReadAll(c.bytes, lengths);
    std::printf("%-32s %zu results\n", c.name, results.size());
    EXPECT_EQ(c.results, results) << c.name;
    EXPECT_EQ(c.lengths, lengths) << c.name;
  }
}

TEST(BridgeFraming, RepliesOverTheBrowsersLimitAreNotWritten) {
  win::unique_handle read_end, write_end;
  ASSERT_TRUE(::CreatePipe(read_end.put(), write_end.put(), nullptr, 1 << 16));
  EXPECT_EQ(WriteResult::kTooLarge, WriteFrame(write_end.get(), std::string(kReplyLimit + 1, 'x')));
  EXPECT_EQ(WriteResult::kWritten, WriteFrame(write_end.get(), "{\"type\":\"reply\"}"));
  write_end.reset();
  std::string message;
  EXPECT_EQ(FrameResult::kMessage, ReadFrame(read_end.get(), kRequestLimit, message));
  EXPECT_EQ("{\"type\":\"reply\"}", message);
}

TEST(BridgeJson, TextsRoundTripAndOnlyWholeTextsParse) {
  Json parsed;
  ASSERT_TRUE(Json::Parse(R"({"s":"a\"b\\c\u00e9\ud83d\ude00\n","n":-12,"a":[1,true,null]})", parsed));
  EXPECT_EQ("a\"b\\c\xC3\xA9\xF0\x9F\x98\x80\n", parsed["s"].text());
  EXPECT_EQ(-12, parsed["n"].number());
  EXPECT_EQ(3u, parsed["a"].items().size());
  Json again;
  ASSERT_TRUE(Json::Parse(parsed.Serialize(), again));
  EXPECT_EQ(parsed["s"].text(), again["s"].text());
  for (const char* bad : {"", "{", "{}x", "{\"a\":}", "[1,]", "\"\x01\"", "[[[[[[[[[[[]]]]]]]]]]]", "nul"})
    EXPECT_FALSE(Json::Parse(bad, parsed)) << bad;
}

// RFC 8259 to the letter: what a lenient parser takes and a strict one refuses.
TEST(BridgeJson, NumbersTextAndNamesAreTakenOnlyInTheirStrictForm) {
  const char* const good[] = {
      "0", "-0", "7", "-12", "1.5", "1e3", "1E+3", "2.5e-3", "[1,2]", "\"\xC3\xA9\"", "\"\xE6\xBC\xA2\"",
      "\"\xF0\x9F\x98\x80\"", "\"\xEF\xBF\xBF\"", "{\"a\":1,\"b\":1}", "1e308",
  };
  const char* const bad[] = {
      "01", "-01", "00", "+1", ".5", "1.", "1.e3", "1e", "1e+", "-", "--1", "0x10", "1e999", "-1e999", "Infinity",
      "NaN",
      "\"\x80\"",              // a continuation byte alone
      "\"\xC0\xAF\"",          // overlong '/'
      "\"\xC3\"",              // cut short
      "\"\xE0\x80\xAF\"",      // overlong, three bytes
      "\"\xED\xA0\x80\"",      // a surrogate
      "\"\xF4\x90\x80\x80\"",  // beyond U+10FFFF
      "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\xEF\xBB\xBF{}",
      "{\"a\":1,\"a\":2}", "{\"id\":1,\"x\":{\"b\":1,\"b\":1}}",
  };
  Json parsed;
  for (const char* text : good) EXPECT_TRUE(Json::Parse(text, parsed)) << text;
  for (const char* text : bad) EXPECT_FALSE(Json::Parse(text, parsed)) << text;
  ASSERT_TRUE(Json::Parse("[2.5e-3,-0,1E+3]", parsed));
  EXPECT_EQ(2.5e-3, parsed.items()[0].number());
  EXPECT_EQ(1000, parsed.items()[2].number());
}

// A request holds a handful of values: one holding many more is refused before its parsed form
// grows far beyond its size.
TEST(BridgeJson, ATextOfManyValuesIsRefused) {
  std::string many = "[";
  for (int i = 0; i < 5000; ++i) many += i ? ",0" : "0";
  Json parsed;
  EXPECT_FALSE(Json::Parse(many + "]", parsed));
  EXPECT_TRUE(Json::Parse("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", parsed));
}

TEST(BridgeRequestId, TheIdOfARefusedFrameIsFoundWhereverTheBrowserPutIt) {
  const std::string deep = "[[[[[[[[[[[[[[[[[[[[\"x\"]]]]]]]]]]]]]]]]]]]]";
  struct Case {
    std::string frame;
    bool found;
    double id;
  };
  const Case cases[] = {
      {"{\"type\":\"call\",\"id\":7}", true, 7},
      {"{\"args\":" + deep + ",\"class\":\"x\",\"id\":42,\"type\":\"call\"}", true, 42},
      {"{\"args\":[\"\\\"id\\\":1,\",{\"id\":2}],\"id\" : -3 }", true, -3},  // ids in strings and deeper don't count
      {"{\"args\":[\"\xFF\xFE\"],\"id\":9,\"n\":01}", true, 9},  // invalid elsewhere
      {"{\"idx\":1,\"i\":2,\"id\":3}", true, 3},
      {"{\"id\":1,\"id\":2}", true, 1},
      {"{\"id\":\"7\"}", false, 0},
      {"{\"id\":{\"n\":7}}", false, 0},
      {"{\"id\":01}", false, 0},
      {"{\"id\":1e999}", false, 0},
      {"[{\"id\":7}]", false, 0},
      {"{\"args\":[1,2", false, 0},
      {"{\"id\":12", true, 12},  // cut short after the id: still the id
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const Json id = ScanRequestId(c.frame);
    EXPECT_EQ(c.found, id.is_number()) << c.frame;
    if (c.found) {
      EXPECT_EQ(c.id, id.number()) << c.frame;
    }
  }
  // In pieces, as the reader drops a frame too large to keep.
  const std::string frame = "{\"args\":[\"" + std::string(200000, 'a') + "\"],\"id\":5}";
  RequestIdScan scan;
  for (size_t at = 0; at < frame.size(); at += 4099) scan.Feed(frame.data() + at, std::min<size_t>(4099, frame.size() - at));
  EXPECT_EQ(5, scan.Finish().number());
}

class SessionTest : public testing::Test {
 protected:
  std::vector<Json> replies_;
  test::ComScope com_{true};
};

TEST_F(SessionTest, NoPolicyServesNoPage) {
  Session session(policy::SitePolicy(), [this](const Json& m) { replies_.push_back(m); });
  session.Handle(R"({"type":"hello","origin":"https://oa.example.com"})");
  session.Handle(R"({"type":"call","id":1,"class":"QuorFileCtrl","method":"PostMsg","args":[]})");
  ASSERT_EQ(2u, replies_.size());
  EXPECT_FALSE(replies_[0]["allowed"].boolean());
  EXPECT_EQ(E_ACCESSDENIED, replies_[1]["hr"].number());
}

TEST_F(SessionTest, OnlyTheFirstHelloNamesThePage) {
  Session session(policy::SitePolicy::FromEntries({L"https://oa.example.com"}),
                  [this](const Json& m) { replies_.push_back(m); });
  session.Handle(R"({"type":"hello","origin":"https://evil.example"})");
  session.Handle(R"({"type":"call","id":1,"class":"QuorFileCtrl","method":"PostMsg","args":[]})");
  session.Handle(R"({"type":"hello","origin":"https://oa.example.com"})");
  session.Handle(R"({"type":"hello","origin":"https://oa.example.com"})");
  session.Handle(R"({"type":"call","id":2,"class":"QuorFileCtrl","method":"Nothing","args":[]})");
  session.Handle(R"({"type":"call","id":3,"class":"QuorFileCtrl","method":"DownloadFile","args":["https://evil.example/x","C:\\x"]})");
  session.Handle("not json");
  ASSERT_EQ(7u, replies_.size());
  EXPECT_FALSE(replies_[0]["allowed"].boolean());
  EXPECT_EQ(E_ACCESSDENIED, replies_[1]["hr"].number());
  EXPECT_TRUE(replies_[2]["allowed"].boolean());
  EXPECT_FALSE(replies_[3]["allowed"].boolean());  // once named, the page cannot be renamed
  EXPECT_EQ(DISP_E_UNKNOWNNAME, replies_[4]["hr"].number());
  EXPECT_EQ(E_ACCESSDENIED, replies_[5]["hr"].number());
  EXPECT_EQ(E_INVALIDARG, replies_[6]["hr"].number());
}

// Names are compared whole (the type library's way, without regard to case): nothing after a NUL
// passes for the name before it. All of these are refused before any object is made.
TEST_F(SessionTest, OnlyWholeClassAndMethodNamesAreKnown) {
  Session session(policy::SitePolicy::FromEntries({L"https://oa.example.com"}),
                  [this](const Json& m) { replies_.push_back(m); });
  session.Handle(R"({"type":"hello","origin":"https://oa.example.com"})");
  const char* const calls[] = {
      R"({"type":"call","id":1,"class":"QuorFileCtrl\u0000zzz","method":"PostMsg","args":[]})",
      R"({"type":"call","id":2,"class":"QuorFileCtrl","method":"PostMsg\u0000","args":[]})",
      R"({"type":"call","id":3,"class":"QuorFileCtr","method":"PostMsg","args":[]})",
      R"({"type":"call","id":4,"class":"QuorFileCtrlX","method":"PostMsg","args":[]})",
      R"({"type":"call","id":5,"class":"QuorFileCtrl","method":"PostMs","args":[]})",
      R"({"type":"call","id":6,"class":"QuorWordCtrl","method":"PostMsg","args":[]})",
  };
  for (const char* call : calls) session.Handle(call);
  ASSERT_EQ(7u, replies_.size());
  for (size_t i = 1; i < replies_.size(); ++i) {
    EXPECT_EQ(static_cast<double>(i), replies_[i]["id"].number());
    EXPECT_EQ(DISP_E_UNKNOWNNAME, replies_[i]["hr"].number()) << calls[i - 1];
  }
}

// The one caller each built host manifest lets a browser start the host for is served, and
// nothing near it. Chromium and Edge pass the caller's origin (on Windows also the parent window);
// Firefox passes the manifest's path, then the add-on's ID.
std::string AllowedIn(const char* manifest_path, const char* field) {
  std::string text;
  Json manifest;
  if (!test::ReadBytes(manifest_path, text) || !Json::Parse(text, manifest) || manifest[field].items().size() != 1)
    return std::string();
  return manifest[field].items()[0].text();
}

TEST(BridgeCaller, OnlyTheOwnExtensionIsServed) {
  const std::wstring origin = test::Widen(AllowedIn(TALVEX_HOST_MANIFEST, "allowed_origins"));
  const std::wstring addon = test::Widen(AllowedIn(TALVEX_FIREFOX_HOST_MANIFEST, "allowed_extensions"));
  ASSERT_EQ(0u, origin.find(L"chrome-extension://")) << TALVEX_HOST_MANIFEST;
  ASSERT_FALSE(addon.empty()) << TALVEX_FIREFOX_HOST_MANIFEST;
  std::wstring upper = origin;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const std::wstring other_origin = L"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/";
  const std::wstring manifest = L"C:\\Program Files\\Talvex\\com.brastel.talvex.firefox.json";
  struct Case {
    std::vector<std::wstring> args;
    bool served;
  } cases[] = {
      {{origin}, true},
      {{origin, L"--parent-window=0"}, true},
      {{manifest, addon}, true},
      {{}, false},
      {{L""}, false},
      {{other_origin}, false},
      {{other_origin, L"--parent-window=0"}, false},
      {{origin.substr(0, origin.size() - 1)}, false},  // no trailing slash
      {{origin + L"x"}, false},
      {{L" " + origin}, false},
      {{upper}, false},
      {{L"moz-extension://" + origin.substr(std::wstring(L"chrome-extension://").size())}, false},
      {{addon}, false},  // an add-on ID is never the first argument
      {{manifest, L"other@example.com"}, false},
      {{manifest, addon + L" "}, false},
      {{manifest, addon, L"more"}, false},
      {{manifest, other_origin}, false},
  };
  for (const Case& c : cases) {
    std::vector<const wchar_t*> argv = {L"TalvexBridge.exe"};
    std::string shown;
    for (const std::wstring& arg : c.args) {
      argv.push_back(arg.c_str());
      shown += " [" + std::string(arg.begin(), arg.end()) + "]";
    }
    EXPECT_EQ(c.served, IsOwnCaller(static_cast<int>(argv.size()), argv.data())) << shown;
  }
  const wchar_t* with_null[] = {L"TalvexBridge.exe", nullptr, nullptr};
  EXPECT_FALSE(IsOwnCaller(3, with_null));
}

}  // namespace
}  // namespace talvex::bridge
