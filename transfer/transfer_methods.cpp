#include "transfer/transfer_methods.h"

#include "transfer/save_file_dialog.h"
#include "transfer/transfer_routines.h"
#include "win/ansi_text.h"

namespace talvex::transfer {
namespace {

using TransferRoutine = bool (*)(const policy::ServerGate&, const char*, const char*, const char*) noexcept;

// The transfer methods report S_OK whatever the transfer gave: callers look at the files. Only
// the copies of the arguments can fail here, for lack of memory.
HRESULT RunTransfer(TransferRoutine routine, const policy::ServerGate& gate, BSTR first, BSTR second,
                    BSTR third) noexcept {
  try {
    const win::AnsiText a(first), b(second), c(third);
    routine(gate, a.get(), b.get(), c.get());
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

bool DownloadToLocalFile(const policy::ServerGate& gate, const char* url, const char* local_file,
                         const char*) noexcept {
  return GetUrlToFile(gate, url, local_file);
}

}  // namespace

HRESULT DownloadFile(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile) noexcept {
  return RunTransfer(&DownloadToLocalFile, gate, ServerFile, LocalFile, nullptr);
}

HRESULT UploadFile(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) noexcept {
  return RunTransfer(&PostFileToUrl, gate, ServerFile, LocalFile, ResponseFile);
}

HRESULT UploadInfo(const policy::ServerGate& gate, BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) noexcept {
  return RunTransfer(&PostTextToUrl, gate, ServerFile, InfoContent, ResponseFile);
}

HRESULT SaveFileDialog(const policy::ServerGate& gate, BSTR ServerFile, BSTR LocalFile) noexcept {
  if (!gate.AllowsText(ServerFile)) return E_UNEXPECTED;
  try {
    const win::AnsiText url(ServerFile), suggested_name(LocalFile);
    return SaveUrlAs(gate, url.get(), suggested_name.get());
  } catch (...) {
    return S_OK;  // an absorbed failure reads as done, like a cancel
  }
}

}  // namespace talvex::transfer
