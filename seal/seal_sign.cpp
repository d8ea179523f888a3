#include "seal/seal_sign.h"

#include <cstring>

#include "seal/seal_file.h"
#include "seal/seal_file_lock.h"
#include "seal/seal_picture.h"
#include "server/log.h"
#include "win/ansi_text.h"

namespace talvex::seal {

namespace {

const char kSealFileName[] = "\\SealSign.bmp";

// The temporary folder keeps its trailing backslash, so the path holds two in a row, which the
// file system reads as one. No temporary folder leaves the name alone, at the current drive's root.
bool BuildSealFilePath(SealState& state) noexcept {
  char folder[MAX_PATH] = {};
  const DWORD length = ::GetTempPathA(MAX_PATH, folder);
  if (length >= MAX_PATH || length + sizeof kSealFileName > sizeof state.seal_file_path) {
    state.seal_file_path[0] = '\0';
    WriteLog("StringToImage -- GetTempPath failed, length(%X) too long for the seal file path",
             static_cast<unsigned>(length));
    return false;
  }
  std::memcpy(state.seal_file_path, folder, length);
  std::memcpy(state.seal_file_path + length, kSealFileName, sizeof kSealFileName);
  return true;
}

}  // namespace

HRESULT PrepareSealSign(BSTR FileName, LONG PictureColor, LONG PictureWidth,
                        LONG PictureHeight) noexcept {
  try {
    // A missing name is an empty path, which the open refuses.
    const win::AnsiText path(FileName);
    if (!ChangeToMonochromeBitmap(path.c_str(), PictureColor)) return E_UNEXPECTED;
    if (!WriteAppendInfo(path.c_str(), PictureWidth, PictureHeight)) return E_UNEXPECTED;
    return S_OK;
  } catch (...) {
    // Nothing was written: a failure, not the success that an absorbed exception would claim.
    return E_UNEXPECTED;
  }
}

HRESULT StringToImage(SealState& state, BSTR FileString, LONG PictureColor, LONG PictureWidth,
                      LONG PictureHeight) noexcept {
  try {
    if (!BuildSealFilePath(state)) return E_UNEXPECTED;
    const win::AnsiText text(FileString);
    // The picture and its trailer as one step for every other writer of the user's seal file.
    const SealFileLock lock(state.seal_file_path);
    if (!lock.held()) return E_UNEXPECTED;
    if (!DecodeToMonochromeBitmap(state, text.c_str(), text.size(), PictureColor)) return E_UNEXPECTED;
    if (!WriteAppendInfo(state.seal_file_path, PictureWidth, PictureHeight)) return E_UNEXPECTED;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace talvex::seal
