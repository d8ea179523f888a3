#pragma once
// The file control: a plain automation object whose methods convert their arguments, call the
// routines of their area and map the result.
#include <windows.h>

#include "framework/com_object.h"
#include "framework/dual_dispatch.h"
#include "framework/interface_table.h"
#include "framework/support_error_info.h"
#include "policy/site_policy.h"
#include "seal/seal_sign.h"
#include "talvex.h"

namespace talvex::transfer {

class QuorFileCtrl : public fw::ObjectRoot,
                     public fw::DualDispatch<IQuorFileCtrl, &IID_IQuorFileCtrl>,
                     public fw::SupportErrorInfo<&IID_IQuorFileCtrl> {
 public:
  void* FindInterface(REFIID iid) noexcept;

  STDMETHODIMP DownloadFile(BSTR ServerFile, BSTR LocalFile) override;
  STDMETHODIMP UploadFile(BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) override;
  STDMETHODIMP UploadInfo(BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) override;
  STDMETHODIMP PostMsg() override;
  STDMETHODIMP PrepareSealSign(BSTR FileName, LONG PictureColor, LONG PictureWidth, LONG PictureHeight) override;
  STDMETHODIMP SaveFileDialog(BSTR ServerFile, BSTR LocalFile) override;
  STDMETHODIMP StringToImage(BSTR FileString, LONG PictureColor, LONG PictureWidth, LONG PictureHeight) override;
  STDMETHODIMP PostCancelMsg() override;

 private:
  seal::SealState seal_;
  const policy::SitePolicy policy_ = policy::SitePolicy::Read();  // the seal file path of a StringToImage call in progress
};

}  // namespace talvex::transfer
