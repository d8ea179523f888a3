// The transfer routines: files written only after a 200 response, and what the server received.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/byte_array_files.h"
#include "transfer/transfer_routines.h"

namespace talvex::test {
namespace {

using transfer::GetUrlToFile;
using transfer::PostFileToUrl;
using transfer::PostTextToUrl;

class TransferRoutines : public LoggedTest {
 protected:
  std::string NewPath(const char* stem) { return TempDir() + UniqueName(stem); }
};

std::string StatusMessage(int status, const char* method, const std::string& url) {
  return Format("XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(%d) != 200 \n Method: %s , Server: %s",
                status, method, url.c_str());
}

std::string FileText(const std::string& path) {
  std::string bytes;
  return ReadBytes(path, bytes) ? bytes : "<no file>";
}

TEST_F(TransferRoutines, ASecondDownloadLeavesOnlyTheNewBody) {
  const std::string name = UniqueName("download-twice");
  const std::string path = NewPath("download-twice");
  ASSERT_TRUE(StoreFixtureFile(name, PatternBytes(5000)));
  EXPECT_TRUE(GetUrlToFile(NoPolicy(), FixtureUrl("/file/" + name).c_str(), path.c_str()));
  EXPECT_EQ(FileText(path), PatternBytes(5000));
  ASSERT_TRUE(StoreFixtureFile(name, BinarySample()));
  EXPECT_TRUE(GetUrlToFile(NoPolicy(), FixtureUrl("/file/" + name).c_str(), path.c_str()));
  EXPECT_EQ(FileText(path), BinarySample());
  EXPECT_TRUE(Logged().empty());
  RemoveFile(path);
}

TEST_F(TransferRoutines, AFailedDownloadLeavesTheLocalFileAlone) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/file/x";
  const std::string urls[] = {FixtureUrl("/file/" + UniqueName("missing")),
                              FixtureUrl("/status/201?" + UniqueName("created")), unreachable};
  std::vector<std::string> expected;
  for (const std::string& url : urls) {
    const std::string existing = NewPath("download-existing");
    const std::string absent = NewPath("download-absent");
    ASSERT_TRUE(WriteBytes(existing, "before"));
    EXPECT_FALSE(GetUrlToFile(NoPolicy(), url.c_str(), existing.c_str())) << url;
    EXPECT_FALSE(GetUrlToFile(NoPolicy(), url.c_str(), absent.c_str())) << url;
    EXPECT_EQ(FileText(existing), "before") << url;
    EXPECT_FALSE(FileExists(absent)) << url;
    RemoveFile(existing);
  }
  const std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 6u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(logged[i], StatusMessage(404, "GET", urls[0]));
    EXPECT_EQ(logged[2 + i], StatusMessage(201, "GET", urls[1]));
    // The code is the platform's; a failure code has its top bit set.
    const std::string send_failed = "XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = 8";
    const std::string request = " \n Method: GET , Server: " + unreachable;
    EXPECT_EQ(logged[4 + i].substr(0, send_failed.size()), send_failed);
    EXPECT_EQ(logged[4 + i].substr(send_failed.size() + 7), request) << logged[4 + i];
  }
}

TEST_F(TransferRoutines, ADownloadIntoAMissingFolderFailsAtCreateFile) {
  const std::string name = UniqueName("download-nowhere");
  ASSERT_TRUE(StoreFixtureFile(name, "body"));
  const std::string path = NewPath("no-folder") + "\\file.txt";
  EXPECT_FALSE(GetUrlToFile(NoPolicy(), FixtureUrl("/file/" + name).c_str(), path.c_str()));
  EXPECT_EQ(Logged(), std::vector<std::string>{Format(
                          "SaveDataFile -- CreateFile() failed LastError = 3 \n FileName: %s", path.c_str())});
}

TEST_F(TransferRoutines, UploadsSendTheExactBytesAndSaveTheReply) {
  const std::string local = NewPath("upload-local");
  const std::string largest = NewPath("upload-largest");
  ASSERT_TRUE(WriteBytes(local, BinarySample()));
  ASSERT_TRUE(WriteBytes(largest, PatternBytes(transfer::kMaxDataFileSize)));
  struct Case {
    std::string name;
    std::string body;
    bool from_file;
    const char* file;
  };
  const Case cases[] = {
      {UniqueName("upload-file"), BinarySample(), true, local.c_str()},
      {UniqueName("upload-largest"), PatternBytes(transfer::kMaxDataFileSize), true, largest.c_str()},
      {UniqueName("upload-text"), "caf\xE9\r\n\x80", false, "caf\xE9\r\n\x80"},
      {UniqueName("upload-empty-text"), std::string(), false, ""},
  };
  for (const Case& c : cases) {
    const std::string response = NewPath("upload-response");
    ASSERT_TRUE(WriteBytes(response, "a longer reply that gets replaced"));
    // The reply of the large upload stays small, so that it is not the download that is timed.
    const std::string url = FixtureUrl((c.body.size() > 65536 ? "/status/200?" : "/echo?") + c.name);
    const bool sent = c.from_file ? PostFileToUrl(NoPolicy(), url.c_str(), c.file, response.c_str())
                                  : PostTextToUrl(NoPolicy(), url.c_str(), c.file, response.c_str());
    EXPECT_TRUE(sent) << c.name;
    EXPECT_TRUE(FileText(response) == (c.body.size() > 65536 ? "status 200" : c.body)) << c.name;
    const std::vector<FixtureRequest> seen = FixtureRequests(c.name);
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].length, c.body.size());
    EXPECT_EQ(seen[0].sha256, Sha256Hex(c.body)) << c.name;
    EXPECT_TRUE(seen[0].has_content_length);
    RemoveFile(response);
  }
  EXPECT_TRUE(Logged().empty());
  RemoveFile(local);
  RemoveFile(largest);
}

TEST_F(TransferRoutines, AnUploadWhoseFileCannotBeReadSendsNothing) {
  const std::string empty = NewPath("upload-empty");
  const std::string too_large = NewPath("upload-too-large");
  const std::string missing = NewPath("upload-missing");
  const std::string held = NewPath("upload-held");
  ASSERT_TRUE(WriteBytes(empty, ""));
  ASSERT_TRUE(WriteBytes(too_large, PatternBytes(transfer::kMaxDataFileSize + 1)));
  HeldFile holder(held);
  ASSERT_TRUE(holder.held());
  const std::string name = UniqueName("upload-nothing");
  const std::string response = NewPath("upload-nothing-response");
  for (const std::string* local : {&empty, &too_large, &missing, &held})
    EXPECT_FALSE(PostFileToUrl(NoPolicy(), FixtureUrl("/echo?" + name).c_str(), local->c_str(), response.c_str())) << *local;
  EXPECT_TRUE(FixtureRequests(name).empty());
  EXPECT_FALSE(FileExists(response));
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "OpenDataFile -- GetFileSize() failed FileSize: high : 0X0 , low : 0X0",
                          "OpenDataFile -- GetFileSize() failed FileSize: high : 0X0 , low : 0X2000001",
                          Format("OpenDataFile -- CreateFile() failed LastError = 2 \n FileName: %s", missing.c_str()),
                          Format("OpenDataFile -- CreateFile() failed LastError = 20 \n FileName: %s", held.c_str()),
                      }));
  RemoveFile(empty);
  RemoveFile(too_large);
}

TEST_F(TransferRoutines, AFailedUploadLeavesTheResponseFileAlone) {
  const std::string name = UniqueName("upload-refused");
  const std::string url = FixtureUrl("/status/404?" + name);
  const std::string response = NewPath("upload-refused-response");
  ASSERT_TRUE(WriteBytes(response, "before"));
  EXPECT_FALSE(PostTextToUrl(NoPolicy(), url.c_str(), "text", response.c_str()));
  EXPECT_EQ(FileText(response), "before");
  EXPECT_EQ(FixtureRequests(name).size(), 1u);
  EXPECT_EQ(Logged(), std::vector<std::string>{StatusMessage(404, "POST", url)});
  RemoveFile(response);
}

TEST_F(TransferRoutines, AnUnwritableResponseFileFailsAfterTheUploadArrived) {
  const std::string name = UniqueName("upload-unwritable");
  const std::string folder = MakeTempFolder("response-folder");
  EXPECT_FALSE(PostTextToUrl(NoPolicy(), FixtureUrl("/echo?" + name).c_str(), "text", folder.c_str()));
  const std::vector<FixtureRequest> seen = FixtureRequests(name);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].length, 4u);
  EXPECT_EQ(Logged(), std::vector<std::string>{
                          Format("SaveDataFile -- CreateFile() failed LastError = 5 \n FileName: %s", folder.c_str())});
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace talvex::test
