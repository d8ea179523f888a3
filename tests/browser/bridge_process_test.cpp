// TalvexBridge.exe itself, driven over its pipes as the browser drives it, with a site policy in
// the machine key of this test's prefix: calls during a dialog, the end of the pipe, floods,
// refusals and their ids and log lines, replies too large, the objects and events of a session.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/host/framing.h"
#include "tests/browser/host_process.h"
#include "tests/support/dialog_user.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/saved_registry_key.h"
#include "tests/support/test_env.h"

namespace talvex::test {
namespace {

using bridge::Json;

const char kPolicyKey[] = "Software\\Policies\\Brastel\\Corvina";
const char kPage[] = "https://oa.example.com";
const double kInvalidArg = static_cast<double>(E_INVALIDARG);
const double kAccessDenied = static_cast<double>(E_ACCESSDENIED);

std::string FixtureOrigin() {
  const std::string url = FixtureUrl("/");
  return url.substr(0, url.size() - 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class BridgeProcess : public testing::Test {
 protected:
  void SetUp() override {
    SetSites({kPage, FixtureOrigin()});
    ClearLog();
  }

  // The policy the host reads when it starts and the library when it makes an object.
  void SetSites(const std::vector<std::string>& sites) {
    std::wstring multi;
    for (const std::string& site : sites) multi += Widen(site) + L'\0';
    multi += L'\0';
    ASSERT_TRUE(::RegSetValueExW(Key(), L"AllowedSites", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                                 static_cast<DWORD>(multi.size() * sizeof(wchar_t))) == ERROR_SUCCESS);
  }

  HKEY Key() {
    if (!key_)
      ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPolicyKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key_.put(), nullptr);
    return key_.get();
  }

  static void Hello(HostProcess& host, const char* origin = kPage) {
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.Send(std::string("{\"origin\":\"") + origin + "\",\"type\":\"hello\"}"));
    const Json reply = host.Receive();
    ASSERT_EQ("hello", reply["type"].text());
  }

  // A save dialog the host shows and holds its call in: a call that blocks until the test says.
  static HWND OpenSaveDialog(HostProcess& host, int id) {
    const std::string args = "[" + Quoted(FixtureUrl("/file/bridge-save.bin")) + ",\"bridge-save.bin\"]";
    EXPECT_TRUE(host.Send(CallFrame(id, "QuorFileCtrl", "SaveFileDialog", args)));
    return host.WaitForDialog();
  }

  SavedRegistryKey saved_{HKEY_LOCAL_MACHINE, kPolicyKey};
  win::unique_hkey key_;
};

TEST_F(BridgeProcess, CallsSentDuringTheSaveDialogAreAnsweredAfterItInOrder) {
  HostProcess host;
  Hello(host);
  const HWND dialog = OpenSaveDialog(host, 1);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(host.Send(CallFrame(2, "QuorFileCtrl", "PostMsg", "[]")));
  ASSERT_TRUE(host.Send(CallFrame(3, "QuorFileCtrl", "PostCancelMsg", "[]")));
  ::Sleep(300);  // let the frames reach the host while its dialog runs
  Press(dialog, IDCANCEL);
  for (int id = 1; id <= 3; ++id) {
    const Json reply = host.Receive();
    EXPECT_EQ(id, reply["id"].number()) << "replies in the order of the calls; a call never runs inside another";
    EXPECT_EQ(0, reply["hr"].number()) << id;
  }
}

// The page's end reaches the host as the end of its pipe, or as the extension's end frame with the
// pipe kept open (a browser ends a host soon after its pipe closes, taking the user's dialog).
TEST_F(BridgeProcess, TheEndOfThePipeDuringADialogEndsTheHostOnceTheDialogsCallReturns) {
  for (const bool end_frame : {false, true}) {
    SCOPED_TRACE(end_frame ? "end frame" : "end of the pipe");
    HostProcess host;
    Hello(host);
    const HWND dialog = OpenSaveDialog(host, 1);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(host.Send(CallFrame(2, "QuorFileCtrl", "PostMsg", "[]")));
    if (end_frame) {
      ASSERT_TRUE(host.Send("{\"type\":\"end\"}"));
    } else {
      host.CloseInput();
    }
    EXPECT_EQ(~0u, host.WaitForExit(500)) << "the user's dialog stays until the user closes it";
    Press(dialog, IDCANCEL);
    EXPECT_EQ(0u, host.WaitForExit(20000));
    EXPECT_EQ(1, host.Receive()["id"].number());
    // Behind the end frame, the call of the page that went is not run (whether the host reads the
    // end of the pipe before or after the frame behind the dialog's call depends on the reader's
    // timing, so that frame is not looked at there).
    if (end_frame) {
      EXPECT_EQ(Json::Kind::kNull, host.Receive().kind());
    }
  }
}

TEST_F(BridgeProcess, AFloodWhileACallIsBlockedIsHeldBackAndEveryCallAnswered) {
  HostProcess host;
  Hello(host);
  const HWND dialog = OpenSaveDialog(host, 1);
  ASSERT_TRUE(dialog);
  size_t before = 0, before_peak = 0;
  ASSERT_TRUE(host.Memory(before, before_peak));

  // Frames just under the request limit, as many as a page might pile up.
  const int kFrames = 200;
  const std::string pad(bridge::kRequestLimit - 200, 'p');
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; i < kFrames; ++i) {
      std::string frame = CallFrame(100 + i, "QuorFileCtrl", "PostCancelMsg", "[]");
      frame.insert(frame.size() - 1, ",\"pad\":\"" + pad + "\"");
      if (!host.Send(frame)) return;
      ++written;
    }
  });
  // The writer stalls once the host stops reading; wait until it has not moved for a while.
  for (int last = -1; written != kFrames && written != last;) {
    last = written;
    ::Sleep(2000);
  }
  size_t during = 0, peak = 0;
  ASSERT_TRUE(host.Memory(during, peak));
  const int held_back = kFrames - written;
  Press(dialog, IDCANCEL);
  writer.join();

  EXPECT_EQ(1, host.Receive()["id"].number());
  int answered = 0;
  for (int i = 0; i < kFrames; ++i) {
    const Json reply = host.Receive();
    if (reply.kind() == Json::Kind::kNull) break;  // one lost is enough to know
    answered += reply["id"].number() == 100 + i;
  }
  EXPECT_EQ(kFrames, answered) << "every call of the flood answered, in order";
  std::printf("figure: host working set %.1f MiB before the flood, peak %.1f MiB while %d of %d frames of 1 MiB "
              "waited in the pipe\n",
              before / 1048576.0, peak / 1048576.0, held_back, kFrames);
  EXPECT_GT(held_back, 0) << "the host stopped reading while its call was blocked";
  EXPECT_LT(peak, before + 32u * 1024 * 1024) << "read-ahead stays within a few frames";
}

TEST_F(BridgeProcess, RefusalsBeforeParsingCarryTheRequestsId) {
  std::string cjk;
  for (int i = 0; i < 400000; ++i) cjk += "\xE6\xBC\xA2";  // 1.2 MB of UTF-8, 400,000 UTF-16 units
  const std::string upload = Quoted(FixtureUrl("/echo?bridge-cjk"));
  struct Case {
    const char* what;
    std::string frame;
    int id;
  };
  const Case cases[] = {
      {"over the limit, the id after the arguments as the browser orders members",
       CallFrame(11, "QuorFileCtrl", "UploadInfo", "[" + upload + "," + Quoted(cjk) + ",\"C:\\\\r.txt\"]"), 11},
      {"arguments nested nine deep", CallFrame(12, "QuorFileCtrl", "PostMsg", "[[[[[[[[[\"x\"]]]]]]]]]"), 12},
      {"invalid UTF-8", CallFrame(13, "QuorFileCtrl", "PostMsg", "[\"\xC0\xAF\"]"), 13},
      {"a leading zero", CallFrame(14, "QuorFileCtrl", "PrepareSealSign", "[\"x\",01,1,1]"), 14},
      {"a duplicate member", "{\"args\":[],\"class\":\"QuorFileCtrl\",\"class\":\"QuorWordCtrl\",\"id\":15}", 15},
      {"a number beyond a double", CallFrame(16, "QuorFileCtrl", "PrepareSealSign", "[\"x\",1e999,1,1]"), 16},
  };
  HostProcess host;
  Hello(host);
  for (const Case& c : cases) {
    ASSERT_TRUE(host.Send(c.frame)) << c.what;
    const Json reply = host.Receive();
    EXPECT_EQ(c.id, reply["id"].number()) << c.what;
    EXPECT_EQ(kInvalidArg, reply["hr"].number()) << c.what;
  }
  EXPECT_TRUE(FixtureRequests("bridge-cjk").empty());
  // And the session goes on; names in any case, as the type library takes them.
  ASSERT_TRUE(host.Send(CallFrame(17, "quorfilectrl", "POSTMSG", "[]")));
  const Json after = host.Receive();
  EXPECT_EQ(17, after["id"].number());
  EXPECT_EQ(0, after["hr"].number());
}

TEST_F(BridgeProcess, AReplyTooLargeIsReplacedByAnErrorAndLaterCallsAreAnswered) {
  HostProcess host;
  Hello(host);
  // A request within the limit whose id, echoed, makes the reply longer than the browser takes.
  std::string frame = "{\"type\":\"call\",\"id\":\"\"}";
  frame.insert(frame.size() - 2, bridge::kRequestLimit - frame.size(), 'i');
  ASSERT_EQ(bridge::kRequestLimit, frame.size());
  ASSERT_TRUE(host.Send(frame));
  const Json refused = host.Receive();
  EXPECT_EQ("reply", refused["type"].text());
  EXPECT_EQ(kInvalidArg, refused["hr"].number());
  EXPECT_EQ("reply too large", refused["error"].text());
  ASSERT_TRUE(host.Send(CallFrame(2, "QuorFileCtrl", "PostMsg", "[]")));
  const Json next = host.Receive();
  EXPECT_EQ(2, next["id"].number());
  EXPECT_EQ(0, next["hr"].number());
}

// Which arguments are servers, from the methods' documentation rather than the host's table.
TEST_F(BridgeProcess, EveryServerArgumentIsCheckedAndRefusedWithTheActiveXLogLine) {
  struct Method {
    const char* cls;
    const char* name;
    std::vector<bool> server;  // per argument
  };
  const Method methods[] = {
      {"QuorFileCtrl", "DownloadFile", {true, false}},   {"QuorFileCtrl", "UploadFile", {true, false, false}},
      {"QuorFileCtrl", "UploadInfo", {true, false, false}}, {"QuorFileCtrl", "SaveFileDialog", {true, false}},
      {"QuorWordCtrl", "OpenDocument", {true, true}},   {"QuorWordCtrl", "OpenURLFile", {true, false}},
      {"QuorWordCtrl", "OpenExcel", {true, true}},
  };
  HostProcess host;
  Hello(host);
  int id = 1;
  std::vector<std::string> expected_log;
  for (const Method& m : methods) {
    for (size_t refused = 0; refused < m.server.size(); ++refused) {
      if (!m.server[refused]) continue;
      std::string args = "[";
      for (size_t i = 0; i < m.server.size(); ++i) {
        if (i) args += ",";
        if (i == refused) args += Quoted("http://evil.example/bridge-refused");
        else if (m.server[i]) args += Quoted(FixtureUrl("/file/bridge-refused"));
        else args += "\"C:\\\\bridge-refused.bin\"";
      }
      args += "]";
      ASSERT_TRUE(host.Send(CallFrame(id, m.cls, m.name, args)));
      const Json reply = host.Receive();
      EXPECT_EQ(id, reply["id"].number());
      EXPECT_EQ(kAccessDenied, reply["hr"].number()) << m.name << " argument " << refused;
      expected_log.push_back("SitePolicy -- server not allowed, Origin: http://evil.example:80");
      ++id;
    }
  }
  EXPECT_TRUE(FixtureRequests("bridge-refused").empty());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA("C:\\bridge-refused.bin"));

  HostProcess stranger;
  Hello(stranger, "https://evil.example");
  ASSERT_TRUE(stranger.Send(CallFrame(1, "QuorFileCtrl", "PostMsg", "[]")));
  EXPECT_EQ(kAccessDenied, stranger.Receive()["hr"].number());
  expected_log.push_back("SitePolicy -- page not allowed, Origin: https://evil.example:443");
  EXPECT_EQ(expected_log, LogMessages());
}

TEST_F(BridgeProcess, NumberArgumentsOutsideThirtyTwoBitsAreRefused) {
  HostProcess host;
  Hello(host);
  const char* const outside[] = {"2147483648", "-2147483649", "4294967296", "1e10"};
  const char* const inside[] = {"2147483647", "-2147483648"};
  int id = 1;
  for (const char* method : {"PrepareSealSign", "StringToImage"}) {
    for (int position = 1; position <= 3; ++position) {
      for (const char* number : outside) {
        std::string args = "[\"\"";
        for (int i = 1; i <= 3; ++i) args += std::string(",") + (i == position ? number : "1");
        ASSERT_TRUE(host.Send(CallFrame(id, "QuorFileCtrl", method, args + "]")));
        const Json reply = host.Receive();
        EXPECT_EQ(id++, reply["id"].number());
        EXPECT_EQ(static_cast<double>(DISP_E_TYPEMISMATCH), reply["hr"].number()) << method << " " << number;
      }
    }
    for (const char* number : inside) {
      ASSERT_TRUE(host.Send(CallFrame(id, "QuorFileCtrl", method, std::string("[\"\",1,") + number + ",1]")));
      const Json reply = host.Receive();
      EXPECT_EQ(id++, reply["id"].number());
      EXPECT_NE(static_cast<double>(DISP_E_TYPEMISMATCH), reply["hr"].number()) << method << " " << number;
    }
  }
}

// The library reads the policy when an object is made: an object made under a narrower policy
// keeps refusing the server that the host, which read the policy at its start, lets through.
TEST_F(BridgeProcess, TheObjectMadeAtAClassesFirstCallServesEveryLaterCall) {
  HostProcess host;
  Hello(host);
  SetSites({kPage});
  ASSERT_TRUE(host.Send(CallFrame(1, "QuorFileCtrl", "PostMsg", "[]")));
  EXPECT_EQ(1, host.Receive()["id"].number());
  SetSites({kPage, FixtureOrigin()});
  const std::string name = UniqueName("bridge-one-object");
  ASSERT_TRUE(StoreFixtureFile(name, "body"));
  ASSERT_TRUE(host.Send(CallFrame(2, "QuorFileCtrl", "DownloadFile",
                                  "[" + Quoted(FixtureUrl("/file/" + name)) + ",\"C:\\\\bridge-one.bin\"]")));
  const Json reply = host.Receive();
  EXPECT_EQ(2, reply["id"].number());
  EXPECT_TRUE(FixtureRequests(name).empty()) << "the first call's object, with its policy, made the second call";
}

TEST_F(BridgeProcess, TheDocumentAndSetupControlsOfOneSessionBothKeepTheirEvents) {
  HostProcess host;
  Hello(host);
  // A document that is not there: the control is sited and its notification window set up.
  const std::string missing = Quoted(FixtureUrl("/file/" + UniqueName("bridge-missing")));
  ASSERT_TRUE(host.Send(CallFrame(1, "QuorWordCtrl", "OpenDocument", "[" + missing + "," + missing + "]")));
  EXPECT_EQ(1, host.Receive()["id"].number());
  ASSERT_TRUE(host.Send(CallFrame(2, "QuorSetupCtrl", "SetupQuorClient", "[\"\"]")));
  EXPECT_EQ(2, host.Receive()["id"].number());
  for (int id = 3; id <= 4; ++id) {
    ASSERT_TRUE(host.Send(CallFrame(id, "QuorFileCtrl", id == 3 ? "PostMsg" : "PostCancelMsg", "[]")));
    Json event, reply;
    for (int i = 0; i < 2; ++i) {
      const Json message = host.Receive();
      (message["type"].text() == "event" ? event : reply) = message;
    }
    EXPECT_EQ(id, reply["id"].number());
    EXPECT_EQ("QuorWordCtrl", event["class"].text());
    EXPECT_EQ(id == 3 ? "ExcuteFinish" : "ExcuteCancel", event["name"].text());
  }
  host.CloseInput();
  EXPECT_EQ(0u, host.WaitForExit(20000));
}

}  // namespace
}  // namespace talvex::test
