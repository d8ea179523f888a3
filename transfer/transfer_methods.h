#pragma once
// The file control's transfer methods and the save-as download.
#include <windows.h>

#include "policy/checks.h"

namespace talvex::transfer {

// `gate` is the object's site policy, for every request the method makes.
HRESULT DownloadFile(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile) noexcept;
HRESULT UploadFile(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) noexcept;
HRESULT UploadInfo(const policy::ServerGate& gate, BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) noexcept;
// Refuses a server the gate does not allow before the dialog, so that the user is never asked.
HRESULT SaveFileDialog(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile) noexcept;

}  // namespace talvex::transfer
