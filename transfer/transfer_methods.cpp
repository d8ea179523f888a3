#include "transfer/transfer_methods.h"

#include "transfer/save_file_dialog.h"
#include "transfer/transfer_routines.h"
#include "win/ansi_text.h"

namespace talvex::transfer {
namespace {

using TransferRoutine = bool (*)(const char*, const char*, const char*) noexcept;

// The transfer methods report S_OK whatever the transfer gave: callers look at the files. Only
// the copies of the arguments can fail here, for lack of memory.
HRESULT RunTransfer(TransferRoutine routine, BSTR first, BSTR second, BSTR third) noexcept {
  try {
    const win::AnsiText a(first), b(second), c(third);
    routine(a.get(), b.get(), c.get());
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

bool DownloadToLocalFile(const char* url, const char* local_file, const char*) noexcept {
  return GetUrlToFile(url, local_file);
}

}  // namespace

HRESULT DownloadFile(BSTR ServerFile, BSTR LocalFile) noexcept {
  return RunTransfer(&DownloadToLocalFile, ServerFile, LocalFile, nullptr);
}

HRESULT UploadFile(BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) noexcept {
  return RunTransfer(&PostFileToUrl, ServerFile, LocalFile, ResponseFile);
}

HRESULT UploadInfo(BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) noexcept {
  return RunTransfer(&PostTextToUrl, ServerFile, InfoContent, ResponseFile);
}

HRESULT SaveFileDialog(BSTR ServerFile, BSTR LocalFile) noexcept {
  try {
    const win::AnsiText url(ServerFile), suggested_name(LocalFile);
    return SaveUrlAs(url.get(), suggested_name.get());
  } catch (...) {
    return S_OK;  // an absorbed failure reads as done, like a cancel
  }
}

}  // namespace talvex::transfer
