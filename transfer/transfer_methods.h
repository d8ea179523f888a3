#pragma once
// The file control's transfer methods and the save-as download.
#include <windows.h>

namespace talvex::transfer {

HRESULT DownloadFile(BSTR ServerFile, BSTR LocalFile) noexcept;
HRESULT UploadFile(BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) noexcept;
HRESULT UploadInfo(BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) noexcept;
HRESULT SaveFileDialog(BSTR ServerFile, BSTR LocalFile) noexcept;

}  // namespace talvex::transfer
