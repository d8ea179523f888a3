#pragma once
// The setup control.
#include <windows.h>

#include "framework/control.h"
#include "framework/dual_dispatch.h"
#include "framework/interface_table.h"
#include "framework/object_safety.h"
#include "framework/provide_class_info.h"
#include "framework/support_error_info.h"
#include "policy/site_policy.h"
#include "talvex.h"

namespace talvex::setup {

class QuorSetupCtrl : public fw::Control,
                      public fw::DualDispatch<IQuorSetupCtrl, &IID_IQuorSetupCtrl>,
                      public fw::SupportErrorInfo<&IID_IQuorSetupCtrl>,
                      public fw::ProvideClassInfo2<&CLSID_QuorSetupCtrl, &DIID__IQuorSetupCtrlEvents>,
                      public fw::ObjectSafety<QuorSetupCtrl> {
 public:
  QuorSetupCtrl();
  void* FindInterface(REFIID iid) noexcept;

  STDMETHODIMP SetupQuorClient(BSTR SetupList) override;

 protected:
  HRESULT OnDraw(HDC dc, const RECT& bounds) noexcept override;

 private:
  // The events interface has no connection point of its own.
  fw::ConnectionPoint property_notify_;
  const policy::SitePolicy policy_ = policy::SitePolicy::Read();
};

}  // namespace talvex::setup
