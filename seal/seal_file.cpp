#include "seal/seal_file.h"

#include "server/log.h"
#include "win/handles.h"

namespace talvex::seal {

namespace {

const DWORD kFileHeaderSize = 14;
const DWORD kPixelOffset = kFileHeaderSize + sizeof(MonochromeInfo);

BITMAPFILEHEADER MakeFileHeader(const MonochromeInfo& info) {
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  header.bfSize = info.header.biSizeImage + kPixelOffset;
  header.bfOffBits = kPixelOffset;
  return header;
}
static_assert(sizeof(BITMAPFILEHEADER) == kFileHeaderSize, "the file header is 14 bytes on disk");

// One write of a whole block with both of its tests; the step passes its own two messages.
bool WriteBlock(HANDLE file, const void* data, DWORD size, const char* failed,
                const char* short_write) noexcept {
  DWORD written = 0;
  if (!::WriteFile(file, data, size, &written, nullptr)) {
    WriteLog(failed, ::GetLastError());
    return false;
  }
  if (written != size) {
    WriteLog(short_write, written, size);
    return false;
  }
  return true;
}

}  // namespace

bool WriteMonochromeBitmap(const char* fileName, const MonochromeInfo& info,
                           const unsigned char* pixels) noexcept {
  const BITMAPFILEHEADER file_header = MakeFileHeader(info);
  win::unique_hfile file(::CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("WriteMonochromeBitmap -- CreateFile failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  return WriteBlock(file.get(), &file_header, kFileHeaderSize,
                    "WriteMonochromeBitmap -- WriteFile bmpFileHeader failed, LastError = %X",
                    "WriteMonochromeBitmap -- WriteFile bmpFileHeader failed, dwWritten(%X) != %X") &&
         WriteBlock(file.get(), &info, sizeof(MonochromeInfo),
                    "WriteMonochromeBitmap -- WriteFile pBitmapInfo failed, LastError = %X",
                    "WriteMonochromeBitmap -- WriteFile pBitmapInfo failed, dwWritten(%X) != %X") &&
         WriteBlock(file.get(), pixels, info.header.biSizeImage,
                    "WriteMonochromeBitmap -- WriteFile pBitmapData failed, LastError = %X",
                    "WriteMonochromeBitmap -- WriteFile pBitmapData failed, dwWritten(%X) != %X");
}

bool WriteAppendInfo(const char* fileName, LONG nWidth, LONG nHeight) noexcept {
  win::unique_hfile file(::CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("WriteAppendInfo -- CreateFile failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  if (::SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    WriteLog("WriteAppendInfo -- SetFilePointer failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  return WriteBlock(file.get(), &nWidth, sizeof nWidth,
                    "WriteAppendInfo -- WriteFile nWidth failed, LastError = %X",
                    "WriteAppendInfo -- WriteFile nWidth failed, dwWritten(%X) != %X") &&
         WriteBlock(file.get(), &nHeight, sizeof nHeight,
                    "WriteAppendInfo -- WriteFile nHeight failed, LastError = %X",
                    "WriteAppendInfo -- WriteFile nHeight failed, dwWritten(%X) != %X");
}

}  // namespace talvex::seal
