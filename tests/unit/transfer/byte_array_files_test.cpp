// Byte arrays to and from files and texts, on the platform's file system.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/byte_array_files.h"
#include "win/automation.h"

namespace talvex::test {
namespace {

using transfer::kMaxDataFileSize;
using transfer::OpenDataFile;
using transfer::SaveDataFile;
using transfer::SetDataInfo;

class ByteArrayFiles : public LoggedTest {
 protected:
  std::string NewPath(const char* stem) { return TempDir() + UniqueName(stem); }
};

std::string CreateFileMessage(const char* routine, DWORD error, const std::string& path) {
  return Format("%s -- CreateFile() failed LastError = %X \n FileName: %s", routine, error, path.c_str());
}

TEST_F(ByteArrayFiles, SaveWritesExactlyTheArrayBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    LONG lower_bound;
  };
  const Case cases[] = {
      {"no elements", std::string(), 0},
      {"binary bytes", BinarySample(), 0},
      {"lower bound 5, upper bound 9", "12345", 5},
      {"upper bound at the largest LONG", "12345", 0x7FFFFFFB},
      {"negative lower bound", "123", -1},
  };
  for (const Case& c : cases) {
    const std::string path = NewPath("save");
    win::ScopedVariant data;
    MakeByteArray(c.bytes, data.get(), c.lower_bound);
    EXPECT_TRUE(SaveDataFile(path.c_str(), *data.get())) << c.what;
    std::string written;
    EXPECT_TRUE(ReadBytes(path, written)) << c.what;
    EXPECT_EQ(written, c.bytes) << c.what;
    EXPECT_EQ(ArrayBytes(*data.get()), c.bytes) << "the caller's array stays: " << c.what;
    RemoveFile(path);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(ByteArrayFiles, SaveReplacesALongerFile) {
  const std::string path = NewPath("save-replace");
  ASSERT_TRUE(WriteBytes(path, PatternBytes(1000)));
  win::ScopedVariant data;
  MakeByteArray("abc", data.get());
  EXPECT_TRUE(SaveDataFile(path.c_str(), *data.get()));
  std::string written;
  ReadBytes(path, written);
  EXPECT_EQ(written, "abc");
  RemoveFile(path);
}

TEST_F(ByteArrayFiles, SaveRefusesWhatIsNotAOneDimensionalByteArray) {
  const std::string path = NewPath("save-refused");
  std::vector<std::string> expected;

  win::ScopedVariant empty;
  EXPECT_FALSE(SaveDataFile(path.c_str(), *empty.get()));
  expected.push_back("SaveDataFile -- ptData->vt(0X0) != VT_ARRAY|VT_UI1(0x2011)");

  win::ScopedVariant longs;
  longs.get()->vt = VT_ARRAY | VT_I4;
  longs.get()->parray = ::SafeArrayCreateVector(VT_I4, 0, 2);
  EXPECT_FALSE(SaveDataFile(path.c_str(), *longs.get()));
  expected.push_back("SaveDataFile -- ptData->vt(0X2003) != VT_ARRAY|VT_UI1(0x2011)");

  win::ScopedVariant square;
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  square.get()->vt = VT_ARRAY | VT_UI1;
  square.get()->parray = ::SafeArrayCreate(VT_UI1, 2, bounds);
  EXPECT_FALSE(SaveDataFile(path.c_str(), *square.get()));
  expected.push_back("SaveDataFile -- SafeArrayGetDim() Dim(2) != 1");

  win::ScopedVariant no_array;
  no_array.get()->vt = VT_ARRAY | VT_UI1;
  EXPECT_FALSE(SaveDataFile(path.c_str(), *no_array.get()));
  expected.push_back("SaveDataFile -- SafeArrayGetDim() Dim(0) != 1");

  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(Logged(), expected);
}

TEST_F(ByteArrayFiles, SaveReportsFilesThatCannotBeCreated) {
  const std::string missing_folder = NewPath("no-folder") + "\\file.bin";
  const std::string held = NewPath("save-held");
  const std::string folder = MakeTempFolder("save-folder");
  ASSERT_TRUE(WriteBytes(held, "kept"));
  win::ScopedVariant data;
  MakeByteArray(BinarySample(), data.get());
  {
    HeldFile holder(held);
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(SaveDataFile(missing_folder.c_str(), *data.get()));
    EXPECT_FALSE(SaveDataFile(held.c_str(), *data.get()));
    EXPECT_FALSE(SaveDataFile(folder.c_str(), *data.get()));
  }
  std::string kept;
  ReadBytes(held, kept);
  EXPECT_EQ(kept, "kept") << "a file held by another opener is not replaced";
  EXPECT_EQ(Logged(), (std::vector<std::string>{CreateFileMessage("SaveDataFile", ERROR_PATH_NOT_FOUND, missing_folder),
                                                CreateFileMessage("SaveDataFile", ERROR_SHARING_VIOLATION, held),
                                                CreateFileMessage("SaveDataFile", ERROR_ACCESS_DENIED, folder)}));
  RemoveFile(held);
  ::RemoveDirectoryA(folder.c_str());
}

TEST_F(ByteArrayFiles, OpenReadsTheWholeFile) {
  const std::string paths[] = {NewPath("open-sample"), NewPath("open-largest")};
  const std::string contents[] = {BinarySample(), PatternBytes(kMaxDataFileSize)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(WriteBytes(paths[i], contents[i]));
    win::ScopedVariant data;
    EXPECT_TRUE(OpenDataFile(paths[i].c_str(), data.get()));
    EXPECT_EQ(data.type(), VT_ARRAY | VT_UI1);
    LONG lower = -1;
    ::SafeArrayGetLBound(data.get()->parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    EXPECT_TRUE(ArrayBytes(*data.get()) == contents[i]) << contents[i].size() << " bytes";
    RemoveFile(paths[i]);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(ByteArrayFiles, OpenRefusesFilesOutsideOneByteTo32MiB) {
  const std::string empty = NewPath("open-empty");
  const std::string too_large = NewPath("open-too-large");
  const std::string missing = NewPath("open-missing");
  const std::string held = NewPath("open-held");
  ASSERT_TRUE(WriteBytes(empty, ""));
  ASSERT_TRUE(WriteBytes(too_large, PatternBytes(kMaxDataFileSize + 1)));
  ASSERT_TRUE(WriteBytes(held, "held"));
  HeldFile holder(held);
  ASSERT_TRUE(holder.held());
  for (const std::string* path : {&empty, &too_large, &missing, &held}) {
    win::ScopedVariant data;
    EXPECT_FALSE(OpenDataFile(path->c_str(), data.get())) << *path;
    EXPECT_EQ(data.type(), VT_EMPTY) << "the out variant stays empty: " << *path;
  }
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "OpenDataFile -- GetFileSize() failed FileSize: high : 0X0 , low : 0X0",
                          "OpenDataFile -- GetFileSize() failed FileSize: high : 0X0 , low : 0X2000001",
                          CreateFileMessage("OpenDataFile", ERROR_FILE_NOT_FOUND, missing),
                          CreateFileMessage("OpenDataFile", ERROR_SHARING_VIOLATION, held),
                      }));
  RemoveFile(empty);
  RemoveFile(too_large);
}

TEST_F(ByteArrayFiles, TextBecomesItsBytesAsTheyStand) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {nullptr, std::string()},
      {"", std::string()},
      {"abc", "\x61\x62\x63"},
      {"line\r\nend\n", "line\r\nend\n"},
      {"\xE9t\xE9 \x80\xFF", "\xE9t\xE9 \x80\xFF"},
  };
  for (const Case& c : cases) {
    win::ScopedVariant data;
    EXPECT_TRUE(SetDataInfo(c.text, data.get()));
    EXPECT_EQ(ArrayBytes(*data.get()), c.bytes) << (c.text ? c.text : "(null)");
  }
  EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace talvex::test
