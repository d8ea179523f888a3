// The seal methods on real files, the real GDI and the real log: PrepareSealSign replaces a picture
// file by its seal file, StringToImage writes the seal file "SealSign.bmp" from base64 text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "seal/seal_file.h"
#include "seal/seal_sign.h"
#include "tests/fixtures/seal/bmp_writer.h"
#include "tests/fixtures/seal/seal_expectation.h"
#include "tests/support/files.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/handles.h"

namespace {

namespace fixture = talvex::seal::fixture;
using talvex::test::LogMessages;
using talvex::test::ReadBytes;
using talvex::test::WriteBytes;

using fixture::Base64;
using fixture::ExpectedSealFile;
using fixture::Picture;
using fixture::Text;

std::string WithLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
  return out;
}

talvex::win::unique_bstr Bstr(const std::string& text) {
  return talvex::win::MakeBstr(talvex::test::Widen(text).c_str());
}

std::string FileText(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(path, bytes)) << path;
  return bytes;
}

// Holds a file open without sharing, as another program would.
talvex::win::unique_hfile HoldOpen(const std::string& path) {
  return talvex::win::unique_hfile(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class SealSign : public ::testing::Test {
 protected:
  void SetUp() override {
    talvex::test::ClearLog();
    folder_ = talvex::test::MakeTempFolder("seal");
    path_ = folder_ + "\\picture.bmp";
  }
  void TearDown() override {
    talvex::test::RemoveFile(path_);
    ::RemoveDirectoryA(folder_.c_str());
  }

  HRESULT Prepare(const std::string& path, LONG colour, LONG width, LONG height) {
    const talvex::win::unique_bstr name = Bstr(path);
    return talvex::seal::PrepareSealSign(name.get(), colour, width, height);
  }

  std::string folder_;
  std::string path_;
};

TEST_F(SealSign, Turns24BitPictureIntoTheSealFileByteForByte) {
  ASSERT_TRUE(WriteBytes(path_, Picture(100, 50)));
  EXPECT_EQ(Prepare(path_, 255, 123, 456), S_OK);

  const std::string seal = FileText(path_);
  ASSERT_EQ(seal.size(), 870u);
  EXPECT_EQ(seal, ExpectedSealFile(100, 50, 255, 123, 456));
  EXPECT_EQ(seal.substr(54, 8), std::string("\0\0\xFF\0\xFF\xFF\xFF\0", 8));  // red ink, white
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(SealSign, RowsArePaddedToWholeWords) {
  struct Case {
    int32_t width;
    int32_t height;
    size_t file_size;
  };
  for (const Case& c : {Case{32, 3, 70 + 4 * 3}, Case{33, 3, 70 + 8 * 3}, Case{1, 1, 74}, Case{64, 2, 86}}) {
    ASSERT_TRUE(WriteBytes(path_, Picture(c.width, c.height)));
    EXPECT_EQ(Prepare(path_, 0x00123456, 5, 6), S_OK) << c.width;
    const std::string seal = FileText(path_);
    EXPECT_EQ(seal.size(), c.file_size) << c.width;
    EXPECT_EQ(seal, ExpectedSealFile(c.width, c.height, 0x00123456, 5, 6)) << c.width;
  }
}

// Rows are set a band at a time (about 1 MiB of working bitmap, 131 rows at this width): padded
// rows of several formats over two whole bands and a last one of a single row.
TEST_F(SealSign, PicturesOfSeveralBandsComeOutWhole) {
  for (uint16_t bits : {uint16_t(24), uint16_t(4), uint16_t(16)}) {
    ASSERT_TRUE(WriteBytes(path_, Picture(2001, 263, bits)));
    EXPECT_EQ(Prepare(path_, 0x00123456, 5, 6), S_OK) << bits;
    EXPECT_TRUE(FileText(path_) == ExpectedSealFile(2001, 263, 0x00123456, 5, 6)) << bits;
  }
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(SealSign, EveryDrawableSourceFormatGivesTheSameSealFile) {
  struct Case {
    const char* what;
    uint16_t bits;
    uint32_t compression;
    uint32_t header;
  };
  const Case cases[] = {{"1 bit", 1, 0, 40},           {"4 bits", 4, 0, 40},
                        {"8 bits", 8, 0, 40},          {"16 bits", 16, 0, 40},
                        {"16 bits 565", 16, 3, 40},    {"32 bits", 32, 0, 40},
                        {"32 bits masks", 32, 3, 40},  {"24 bits, 108-byte header", 24, 0, 108},
                        {"32 bits masks, 124-byte header", 32, 3, 124}};
  for (const Case& c : cases) {
    if (c.bits == 1) continue;  // a 1-bit source only holds black and white, checked below
    ASSERT_TRUE(WriteBytes(path_, Picture(37, 5, c.bits, c.compression, c.header)));
    EXPECT_EQ(Prepare(path_, 255, 1, 2), S_OK) << c.what;
    EXPECT_EQ(FileText(path_), ExpectedSealFile(37, 5, 255, 1, 2)) << c.what;
  }
  ASSERT_TRUE(WriteBytes(path_, Picture(37, 5, 1)));
  EXPECT_EQ(Prepare(path_, 255, 1, 2), S_OK);
  EXPECT_EQ(FileText(path_), ExpectedSealFile(37, 5, 255, 1, 2));
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(SealSign, ColourTopByteIsIgnored) {
  ASSERT_TRUE(WriteBytes(path_, Picture(20, 4)));
  ASSERT_EQ(Prepare(path_, static_cast<LONG>(0xFF0000FFu), 7, 8), S_OK);
  EXPECT_EQ(FileText(path_), ExpectedSealFile(20, 4, 255, 7, 8));
}

TEST_F(SealSign, TrailerRecordsTheSizesUnchanged) {
  struct Sizes {
    LONG width;
    LONG height;
  };
  for (const Sizes& s : {Sizes{0, 0}, Sizes{-1, -300}, Sizes{LONG(0x80000000), 0x7FFFFFFF}}) {
    ASSERT_TRUE(WriteBytes(path_, Picture(10, 3)));
    ASSERT_EQ(Prepare(path_, 255, s.width, s.height), S_OK);
    EXPECT_EQ(FileText(path_), ExpectedSealFile(10, 3, 255, s.width, s.height)) << s.width;
  }
}

TEST_F(SealSign, SecondRunOnASealFileKeepsOneTrailer) {
  ASSERT_TRUE(WriteBytes(path_, Picture(100, 50)));
  ASSERT_EQ(Prepare(path_, 255, 1, 2), S_OK);
  ASSERT_EQ(Prepare(path_, 255, 3, 4), S_OK);
  EXPECT_EQ(FileText(path_), ExpectedSealFile(100, 50, 255, 3, 4));
}

TEST_F(SealSign, MissingFileIsRefusedWithTheOpenError) {
  EXPECT_EQ(Prepare(path_, 255, 1, 1), E_UNEXPECTED);
  EXPECT_FALSE(talvex::test::FileExists(path_));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"ChangeToMonochromeBitmap -- CreateFile failed, LastError = 2"});

  talvex::test::ClearLog();
  EXPECT_EQ(talvex::seal::PrepareSealSign(nullptr, 255, 1, 1), E_UNEXPECTED);
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("ChangeToMonochromeBitmap -- CreateFile failed, LastError = ", 0), 0u) << log[0];
}

TEST_F(SealSign, EmptyFileIsRefusedWithItsSize) {
  ASSERT_TRUE(WriteBytes(path_, ""));
  EXPECT_EQ(Prepare(path_, 255, 1, 1), E_UNEXPECTED);
  EXPECT_EQ(FileText(path_), "");
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  const std::string head = "ChangeToMonochromeBitmap -- GetFileSize failed, LastError = ";
  const std::string tail = ", FileSize: High = 0, low = 0";
  EXPECT_EQ(log[0].rfind(head, 0), 0u) << log[0];
  EXPECT_EQ(log[0].substr(log[0].size() - tail.size()), tail) << log[0];
}

TEST_F(SealSign, FileHeldOpenElsewhereIsRefusedAndKept) {
  const std::string picture = Picture(8, 8);
  ASSERT_TRUE(WriteBytes(path_, picture));
  {
    const talvex::win::unique_hfile held = HoldOpen(path_);
    ASSERT_TRUE(held);
    EXPECT_EQ(Prepare(path_, 255, 1, 1), E_UNEXPECTED);
  }
  EXPECT_EQ(FileText(path_), picture);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"ChangeToMonochromeBitmap -- CreateFile failed, LastError = 20"});
}

// Windows refuses to recreate a read-only file. Wine lets a root process write it (root passes the
// mode bits), so there the branch cannot be reached and the test says so.
TEST_F(SealSign, ReadOnlyPictureIsReadThenRefusedIntact) {
  const std::string picture = Picture(8, 8);
  ASSERT_TRUE(WriteBytes(path_, picture));
  ASSERT_TRUE(::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string probe = folder_ + "\\probe.bin";
  ASSERT_TRUE(WriteBytes(probe, "x"));
  ::SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
  const bool enforced = !WriteBytes(probe, "y");
  talvex::test::RemoveFile(probe);
  if (!enforced) GTEST_SKIP() << "this process may write read-only files (root under Wine)";

  EXPECT_EQ(Prepare(path_, 255, 1, 1), E_UNEXPECTED);
  EXPECT_EQ(FileText(path_), picture);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"WriteMonochromeBitmap -- CreateFile failed, LastError = 5"});
}

struct BadPicture {
  const char* what;
  std::string bytes;
  const char* reason;
};

std::vector<BadPicture> BadPictures() {
  std::string truncated = Picture(100, 50);
  truncated.resize(truncated.size() - 1);
  std::string far_pixels = Picture(4, 4);
  far_pixels[10] = '\xF0';  // pixel offset 0xF0 lies past this small file
  std::string core = Picture(4, 4);
  core[14] = 12;
  std::string rle = Picture(4, 4, 8);
  rle[30] = 1;
  std::vector<unsigned char> top_down = fixture::WriteBmp(
      [] {
        fixture::BmpLayout layout;
        layout.width = 6;
        layout.height = -6;
        return layout;
      }(),
      [](int x, int y) { return uint32_t((x ^ y) & 1 ? 0xFFFFFF : 0); });
  return {
      {"53 bytes", Picture(4, 4).substr(0, 53), "shorter than its headers"},
      {"text, not a picture", "Hello, this is not a picture at all, but it is long enough.", "information header size"},
      {"pixel rows cut short", truncated, "pixel rows beyond the end"},
      {"pixel offset past the end", far_pixels, "pixel rows beyond the end"},
      {"12-byte core header", core, "information header size"},
      {"run-length compression", rle, "bit depth or compression"},
      {"top-down rows", Text(top_down), "top-down rows"},
  };
}

TEST_F(SealSign, PicturesTheDrawingCannotTakeAreRefusedUntouched) {
  for (const BadPicture& bad : BadPictures()) {
    talvex::test::ClearLog();
    ASSERT_TRUE(WriteBytes(path_, bad.bytes));
    EXPECT_EQ(Prepare(path_, 255, 1, 1), E_UNEXPECTED) << bad.what;
    EXPECT_EQ(FileText(path_), bad.bytes) << bad.what;
    char expected[160];
    std::snprintf(expected, sizeof expected, "ChangeToMonochromeBitmap -- CheckSourcePicture failed, %s, Size = %X",
                  bad.reason, static_cast<unsigned>(bad.bytes.size()));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{expected}) << bad.what;
  }
}

TEST_F(SealSign, WritingRoutinesLogTheFailedCreate) {
  const std::string nowhere = folder_ + "\\no such folder\\seal.bmp";
  talvex::seal::MonochromeInfo info = {};
  EXPECT_FALSE(talvex::seal::WriteMonochromeBitmap(nowhere.c_str(), info, nullptr));
  EXPECT_FALSE(talvex::seal::WriteAppendInfo(path_.c_str(), 1, 2));  // the file does not exist
  EXPECT_FALSE(talvex::test::FileExists(path_));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WriteMonochromeBitmap -- CreateFile failed, LastError = 3",
                                                     "WriteAppendInfo -- CreateFile failed, LastError = 2"}));
}

class SealStringToImage : public SealSign {
 protected:
  void SetUp() override {
    SealSign::SetUp();
    seal_path_ = talvex::test::TempDir() + "\\SealSign.bmp";
    talvex::test::RemoveFile(seal_path_);
  }

  HRESULT Call(const std::string& text, LONG colour, LONG width, LONG height) {
    const talvex::win::unique_bstr bstr = Bstr(text);
    return talvex::seal::StringToImage(state_, bstr.get(), colour, width, height);
  }

  talvex::seal::SealState state_;
  std::string seal_path_;
};

TEST_F(SealStringToImage, WritesTheSameSealFileAsPrepareSealSign) {
  const std::string picture = Picture(100, 50);
  ASSERT_TRUE(WriteBytes(path_, picture));
  ASSERT_EQ(Prepare(path_, 255, 11, 22), S_OK);
  const std::string from_file = FileText(path_);

  for (const std::string& text : {Base64(picture), WithLineBreaks(Base64(picture))}) {
    talvex::test::RemoveFile(seal_path_);
    EXPECT_EQ(Call(text, 255, 11, 22), S_OK);
    EXPECT_STREQ(state_.seal_file_path, seal_path_.c_str());
    EXPECT_EQ(FileText(seal_path_), from_file);
  }
  EXPECT_EQ(from_file.size(), 870u);
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(SealStringToImage, SecondCallReplacesTheSealFile) {
  ASSERT_EQ(Call(Base64(Picture(33, 2)), 255, 1, 2), S_OK);
  ASSERT_EQ(Call(Base64(Picture(100, 50)), 0x00FF00, 3, 4), S_OK);
  EXPECT_EQ(FileText(seal_path_), ExpectedSealFile(100, 50, 0x00FF00, 3, 4));
}

TEST_F(SealStringToImage, TextThatIsNoDrawablePictureIsRefusedAndWritesNothing) {
  ASSERT_EQ(Call(Base64(Picture(9, 9)), 255, 1, 2), S_OK);
  const std::string earlier = FileText(seal_path_);

  std::vector<BadPicture> cases = BadPictures();
  cases.push_back({"empty text", "", "shorter than its headers"});
  for (const BadPicture& bad : cases) {
    talvex::test::ClearLog();
    EXPECT_EQ(Call(Base64(bad.bytes), 255, 1, 2), E_UNEXPECTED) << bad.what;
    EXPECT_EQ(FileText(seal_path_), earlier) << bad.what;
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 1u) << bad.what;
    EXPECT_NE(log[0].find(std::string("CheckSourcePicture failed, ") + bad.reason), std::string::npos) << log[0];
  }

  // Text that is not base64 at all still decodes to something, and is refused as a picture.
  talvex::test::ClearLog();
  EXPECT_EQ(Call("!!!! this is *not* base64 ~~~~ at all, \x7F\x01 ####################", 255, 1, 2),
            E_UNEXPECTED);
  EXPECT_EQ(talvex::seal::StringToImage(state_, nullptr, 255, 1, 2), E_UNEXPECTED);
  EXPECT_EQ(FileText(seal_path_), earlier);
  EXPECT_EQ(LogMessages().size(), 2u);
}

TEST_F(SealStringToImage, SealFileHeldOpenElsewhereIsRefusedWithoutATrailer) {
  ASSERT_EQ(Call(Base64(Picture(9, 9)), 255, 1, 2), S_OK);
  const std::string earlier = FileText(seal_path_);
  talvex::test::ClearLog();
  {
    const talvex::win::unique_hfile held = HoldOpen(seal_path_);
    ASSERT_TRUE(held);
    EXPECT_EQ(Call(Base64(Picture(100, 50)), 255, 3, 4), E_UNEXPECTED);
  }
  EXPECT_EQ(FileText(seal_path_), earlier);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"WriteMonochromeBitmap -- CreateFile failed, LastError = 20"});
}

}  // namespace
