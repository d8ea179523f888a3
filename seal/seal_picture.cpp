#include "seal/seal_picture.h"

#include <new>

#include "seal/base64_codec.h"
#include "seal/monochrome_conversion.h"
#include "seal/seal_file.h"
#include "server/log.h"
#include "win/handles.h"

namespace talvex::seal {

namespace {

bool ConvertAndWrite(const char* fileName, const unsigned char* picture, size_t size,
                     LONG colour) noexcept {
  MonochromeBitmap bitmap;
  if (!ConvertToMonochrome(picture, size, colour, bitmap)) return false;
  return WriteMonochromeBitmap(fileName, bitmap.info, bitmap.pixels.get());
}

}  // namespace

bool ChangeToMonochromeBitmap(const char* fileName, LONG colour) noexcept {
  win::unique_hfile file(::CreateFileA(fileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("ChangeToMonochromeBitmap -- CreateFile failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  DWORD size_high = 0;
  const DWORD size = ::GetFileSize(file.get(), &size_high);
  const DWORD size_error = size == INVALID_FILE_SIZE ? ::GetLastError() : NO_ERROR;
  if (size == 0 || size_high != 0 || size_error != NO_ERROR) {
    WriteLog(
        "ChangeToMonochromeBitmap -- GetFileSize failed, LastError = %X, FileSize: High = %X, low = "
        "%X",
        static_cast<unsigned>(::GetLastError()), static_cast<unsigned>(size_high), static_cast<unsigned>(size));
    return false;
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]());
  if (!buffer) {
    WriteLog("ChangeToMonochromeBitmap -- new buffer failed, FileSize = %X", static_cast<unsigned>(size));
    return false;
  }
  DWORD read = 0;
  if (!::ReadFile(file.get(), buffer.get(), size, &read, nullptr)) {
    WriteLog("ChangeToMonochromeBitmap -- ReadFile failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
  if (read != size) {
    WriteLog("ChangeToMonochromeBitmap -- ReadFile failed, dwRead(%X) != dwFileSize(%X)", static_cast<unsigned>(read),
             static_cast<unsigned>(size));
    return false;
  }
  // Closed before the picture is written over: the file is held without sharing.
  file.reset();
  return ConvertAndWrite(fileName, buffer.get(), size, colour);
}

bool DecodeToMonochromeBitmap(const SealState& state, const char* text, size_t length, LONG colour) noexcept {
  Base64Codec codec;
  // The length is known: measuring the text again would cost as much as decoding it (Wine's strlen).
  codec.Decode(text, static_cast<uint32_t>(length));
  return ConvertAndWrite(state.seal_file_path, codec.GetData(), codec.GetDataLength(), colour);
}

}  // namespace talvex::seal
