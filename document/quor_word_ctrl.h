#pragma once
// The document control.
#include <windows.h>

#include "framework/com_object.h"
#include "framework/connection_point_container.h"
#include "framework/dual_dispatch.h"
#include "framework/object_safety.h"
#include "framework/provide_class_info.h"
#include "framework/support_error_info.h"
#include "talvex.h"

namespace talvex::document {

class QuorWordCtrl : public fw::ObjectRoot,
                     public fw::DualDispatch<IQuorWordCtrl, &IID_IQuorWordCtrl>,
                     public fw::SupportErrorInfo<&IID_IQuorWordCtrl>,
                     public fw::ProvideClassInfo2<&CLSID_QuorWordCtrl, &DIID__IQuorWordCtrlEvents>,
                     public fw::ObjectSafety<QuorWordCtrl>,
                     public fw::ConnectionPointContainer {
 public:
  QuorWordCtrl();
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out) noexcept;
  void* FindInterface(REFIID iid) noexcept;

  STDMETHODIMP OpenDocument(BSTR DocumentFile, BSTR PropertyFile) override;
#ifdef TALVEX_SPREADSHEET
  STDMETHODIMP OpenExcel(BSTR DocumentFile, BSTR PropertyFile) override;
#else
  STDMETHODIMP OpenURLFile(BSTR UrlFile, BSTR FileExtName) override;
#endif

 private:
  fw::ConnectionPoint property_notify_;
  fw::ConnectionPoint events_;
};

}  // namespace talvex::document
