#include "transfer/quor_file_ctrl.h"

#include "document/completion_signal.h"
#include "policy/checks.h"
#include "transfer/transfer_methods.h"

namespace talvex::transfer {

void* QuorFileCtrl::FindInterface(REFIID iid) noexcept {
  using fw::InterfaceOf;
  static const fw::InterfaceEntry<QuorFileCtrl> kInterfaces[] = {
      {&IID_IQuorFileCtrl, &InterfaceOf<QuorFileCtrl, IQuorFileCtrl>},
      {&IID_IDispatch, &InterfaceOf<QuorFileCtrl, IQuorFileCtrl>},
      {&IID_ISupportErrorInfo, &InterfaceOf<QuorFileCtrl, ISupportErrorInfo>},
  };
  return fw::FindInTable(this, kInterfaces, iid);
}

STDMETHODIMP QuorFileCtrl::DownloadFile(BSTR ServerFile, BSTR LocalFile) {
  return transfer::DownloadFile(policy::ServerGate(policy_), ServerFile, LocalFile);
}

STDMETHODIMP QuorFileCtrl::UploadFile(BSTR ServerFile, BSTR LocalFile, BSTR ResponseFile) {
  return transfer::UploadFile(policy::ServerGate(policy_), ServerFile, LocalFile, ResponseFile);
}

STDMETHODIMP QuorFileCtrl::UploadInfo(BSTR ServerFile, BSTR InfoContent, BSTR ResponseFile) {
  return transfer::UploadInfo(policy::ServerGate(policy_), ServerFile, InfoContent, ResponseFile);
}

STDMETHODIMP QuorFileCtrl::PostMsg() { return document::PostMsg(); }

STDMETHODIMP QuorFileCtrl::PrepareSealSign(BSTR FileName, LONG PictureColor, LONG PictureWidth,
                                           LONG PictureHeight) {
  return seal::PrepareSealSign(FileName, PictureColor, PictureWidth, PictureHeight);
}

STDMETHODIMP QuorFileCtrl::SaveFileDialog(BSTR ServerFile, BSTR LocalFile) {
  return transfer::SaveFileDialog(policy::ServerGate(policy_), ServerFile, LocalFile);
}

STDMETHODIMP QuorFileCtrl::StringToImage(BSTR FileString, LONG PictureColor, LONG PictureWidth,
                                         LONG PictureHeight) {
  return seal::StringToImage(seal_, FileString, PictureColor, PictureWidth, PictureHeight);
}

STDMETHODIMP QuorFileCtrl::PostCancelMsg() { return document::PostCancelMsg(); }

}  // namespace talvex::transfer
