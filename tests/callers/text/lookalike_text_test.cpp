// Text arguments holding characters that the ANSI code page lacks, through the registered file
// control as a page calls it: each becomes the code page's default character "?" (or the code
// page's own character where it has one), never a best-fit look-alike that would make a separator,
// a dot, a colon or another letter of it. The harness runs this program under ACP 1252 and, with
// LC_ALL=zh_CN.UTF-8, under ACP 936; TALVEX_EXPECT_ACP names the one expected.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvex.h"
#include "tests/fixtures/seal/seal_expectation.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

// The expected bytes are those of the code pages' published tables (as Python's cp1252 and gbk
// codecs give them), not of the platform call under test.
struct LookAlike {
  const char* what;
  wchar_t character;
  const char* in1252;
  const char* in936;
};

const LookAlike kLookAlikes[] = {
    {"fullwidth reverse solidus", 0xFF3C, "?", "\xA3\xDC"},
    {"set minus", 0x2216, "?", "?"},
    {"small reverse solidus", 0xFE68, "?", "\xA9\x85"},
    {"reverse solidus operator", 0x29F5, "?", "?"},
    {"fullwidth solidus", 0xFF0F, "?", "\xA3\xAF"},
    {"division slash", 0x2215, "?", "\xA8\x4D"},
    {"fraction slash", 0x2044, "?", "?"},
    {"fullwidth full stop", 0xFF0E, "?", "\xA3\xAE"},
    {"one dot leader", 0x2024, "?", "?"},
    {"fullwidth colon", 0xFF1A, "?", "\xA3\xBA"},
    {"ratio", 0x2236, "?", "\xA1\xC3"},
    {"fullwidth quotation mark", 0xFF02, "?", "\xA3\xA2"},
    {"left double quotation mark", 0x201C, "\x93", "\xA1\xB0"},
    {"double prime", 0x2033, "?", "\xA1\xE5"},
    {"A with macron", 0x0100, "?", "?"},
    {"c with acute", 0x0107, "?", "?"},
    {"L with stroke", 0x0141, "?", "?"},
    {"fullwidth A", 0xFF21, "?", "\xA3\xC1"},
    {"e with acute", 0x00E9, "\xE9", "\xA8\xA6"},
    {"A with ring", 0x00C5, "\xC5", "?"},
};

UINT ExpectedCodePage() { return static_cast<UINT>(std::stoul(EnvOr("TALVEX_EXPECT_ACP", "1252"))); }

std::wstring WideOf(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class LookAlikeText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::GetACP(), ExpectedCodePage()) << "the harness did not give this process its code page";
    ASSERT_EQ(com_.result(), S_OK);
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, control_.put_void()), S_OK);
    folder_ = MakeTempFolder("lookalike");
  }
  void TearDown() override {
    // Whatever landed there, under whichever name the code page gave it.
    for (const std::string& folder : {folder_ + "\\in", folder_}) {
      WIN32_FIND_DATAA found;
      win::unique_hfind search(::FindFirstFileA((folder + "\\*").c_str(), &found));
      while (search) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) RemoveFile(folder + "\\" + found.cFileName);
        if (!::FindNextFileA(search.get(), &found)) search.reset();
      }
      ::RemoveDirectoryA(folder.c_str());
    }
  }

  HRESULT Call(const wchar_t* method, const std::vector<std::wstring>& texts, std::vector<LONG> numbers = {}) {
    std::vector<VARIANT> args(texts.size() + numbers.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      args[i].vt = VT_BSTR;
      args[i].bstrVal = ::SysAllocString(texts[i].c_str());
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
      args[texts.size() + i].vt = VT_I4;
      args[texts.size() + i].lVal = numbers[i];
    }
    const HRESULT hr = InvokeByName(control_.get(), method, args.data(), static_cast<UINT>(args.size()));
    for (VARIANT& arg : args) ::VariantClear(&arg);
    return hr;
  }

  ComScope com_;
  win::com_ptr<IDispatch> control_;
  std::string folder_;
};

TEST_F(LookAlikeText, EachCharacterReachesTheServerAsTheCodePageHasIt) {
  const std::string response = folder_ + "\\response.bin";
  for (const LookAlike& look : kLookAlikes) {
    SCOPED_TRACE(look.what);
    const std::wstring text = std::wstring(L"<") + look.character + L">";
    ASSERT_EQ(Call(L"UploadInfo", {WideOf(FixtureUrl("/echo")), text, WideOf(response)}), S_OK);
    std::string body;
    ASSERT_TRUE(ReadBytes(response, body));
    EXPECT_EQ(body, std::string("<") + (ExpectedCodePage() == 936 ? look.in936 : look.in1252) + ">");
  }
}

// Paths whose best-fit form names another file (the decoy): a look-alike separator, two look-alike
// dots, a look-alike drive colon, a look-alike letter. The decoy must stay as it was.
struct PathCase {
  const char* what;
  std::wstring path;
  std::string decoy;
};

std::vector<PathCase> PathCases(const std::string& folder) {
  const std::wstring wide = WideOf(folder);
  const std::string drive_less = folder.substr(2);  // the folder without "C:"
  std::vector<PathCase> cases;
  for (wchar_t separator : {0xFF3C, 0x2216, 0xFE68, 0x29F5, 0xFF0F, 0x2215, 0x2044})
    cases.push_back({"separator", wide + L"\\in" + separator + L"seal.bmp", folder + "\\in\\seal.bmp"});
  cases.push_back({"dots", wide + L"\\in\\\xFF0E\xFF0E\\seal.bmp", folder + "\\seal.bmp"});
  cases.push_back({"colon", std::wstring(L"C\xFF1A") + WideOf(drive_less) + L"\\seal.bmp", folder + "\\seal.bmp"});
  cases.push_back({"letter", wide + L"\\\x0100.bmp", folder + "\\A.bmp"});
  cases.push_back({"fullwidth letter", wide + L"\\\xFF21.bmp", folder + "\\A.bmp"});
  return cases;
}

TEST_F(LookAlikeText, PathsNeverReachTheFileTheirBestFitNames) {
  ASSERT_TRUE(::CreateDirectoryA((folder_ + "\\in").c_str(), nullptr));
  const std::string picture = seal::fixture::Picture(16, 4);
  const std::string url = FixtureUrl("/bytes/64");
  for (const PathCase& c : PathCases(folder_)) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(c.decoy, picture));
    EXPECT_EQ(Call(L"PrepareSealSign", {c.path}, {255, 1, 2}), E_UNEXPECTED);
    EXPECT_EQ(Call(L"DownloadFile", {WideOf(url), c.path}), S_OK);
    std::string decoy;
    ASSERT_TRUE(ReadBytes(c.decoy, decoy));
    EXPECT_EQ(decoy, picture) << "the decoy " << c.decoy << " was written";
  }
}

}  // namespace
}  // namespace talvex::test
