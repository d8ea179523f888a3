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

}  // namespace

bool WriteMonochromeBitmap(const char* fileName, const MonochromeInfo& info,
                           const unsigned char* pixels) noexcept {
  const BITMAPFILEHEADER file_header = MakeFileHeader(info);
  win::unique_hfile file(::CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("WriteMonochromeBitmap -- CreateFile failed, LastError = %X", ::GetLastError());
    return false;
  }
  DWORD written = 0;
  if (!::WriteFile(file.get(), &file_header, kFileHeaderSize, &written, nullptr)) {
    WriteLog("WriteMonochromeBitmap -- WriteFile bmpFileHeader failed, LastError = %X",
             ::GetLastError());
    return false;
  }
  if (written != kFileHeaderSize) {
    WriteLog("WriteMonochromeBitmap -- WriteFile bmpFileHeader failed, dwWritten(%X) != %X",
             written, kFileHeaderSize);
    return false;
  }
  const DWORD info_size = sizeof(MonochromeInfo);
  if (!::WriteFile(file.get(), &info, info_size, &written, nullptr)) {
    WriteLog("WriteMonochromeBitmap -- WriteFile pBitmapInfo failed, LastError = %X",
             ::GetLastError());
    return false;
  }
  if (written != info_size) {
    WriteLog("WriteMonochromeBitmap -- WriteFile pBitmapInfo failed, dwWritten(%X) != %X", written,
             info_size);
    return false;
  }
  const DWORD image_size = info.header.biSizeImage;
  if (!::WriteFile(file.get(), pixels, image_size, &written, nullptr)) {
    WriteLog("WriteMonochromeBitmap -- WriteFile pBitmapData failed, LastError = %X",
             ::GetLastError());
    return false;
  }
  if (written != image_size) {
    WriteLog("WriteMonochromeBitmap -- WriteFile pBitmapData failed, dwWritten(%X) != %X", written,
             image_size);
    return false;
  }
  return true;
}

bool WriteAppendInfo(const char* fileName, LONG nWidth, LONG nHeight) noexcept {
  win::unique_hfile file(::CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("WriteAppendInfo -- CreateFile failed, LastError = %X", ::GetLastError());
    return false;
  }
  if (::SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    WriteLog("WriteAppendInfo -- SetFilePointer failed, LastError = %X", ::GetLastError());
    return false;
  }
  const DWORD value_size = sizeof(LONG);
  DWORD written = 0;
  if (!::WriteFile(file.get(), &nWidth, value_size, &written, nullptr)) {
    WriteLog("WriteAppendInfo -- WriteFile nWidth failed, LastError = %X", ::GetLastError());
    return false;
  }
  if (written != value_size) {
    WriteLog("WriteAppendInfo -- WriteFile nWidth failed, dwWritten(%X) != %X", written,
             value_size);
    return false;
  }
  if (!::WriteFile(file.get(), &nHeight, value_size, &written, nullptr)) {
    WriteLog("WriteAppendInfo -- WriteFile nHeight failed, LastError = %X", ::GetLastError());
    return false;
  }
  if (written != value_size) {
    WriteLog("WriteAppendInfo -- WriteFile nHeight failed, dwWritten(%X) != %X", written,
             value_size);
    return false;
  }
  return true;
}

}  // namespace talvex::seal
