#include "transfer/transfer_methods.h"

namespace talvex::transfer {

HRESULT DownloadFile(BSTR, BSTR) noexcept { return E_NOTIMPL; }
HRESULT UploadFile(BSTR, BSTR, BSTR) noexcept { return E_NOTIMPL; }
HRESULT UploadInfo(BSTR, BSTR, BSTR) noexcept { return E_NOTIMPL; }
HRESULT SaveFileDialog(BSTR, BSTR) noexcept { return E_NOTIMPL; }

}  // namespace talvex::transfer
