#pragma once
// The file control's seal methods.
#include <windows.h>

namespace talvex::seal {

// What the file control keeps for a StringToImage call in progress.
struct SealState {
  char seal_file_path[MAX_PATH] = {};
};

HRESULT PrepareSealSign(BSTR FileName, LONG PictureColor, LONG PictureWidth, LONG PictureHeight) noexcept;
HRESULT StringToImage(SealState& state, BSTR FileString, LONG PictureColor, LONG PictureWidth,
                      LONG PictureHeight) noexcept;

}  // namespace talvex::seal
