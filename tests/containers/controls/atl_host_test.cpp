// The controls in a container nobody here wrote: the ActiveX host window class "AtlAxWin" of the
// platform's atl.dll, creating each control by ProgID. It sites the control first, activates it in
// place (windowless, since its site allows that), draws it, and closes it when its window goes.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <gtest/gtest.h>

#include "tests/containers/controls/control_helpers.h"
#include "tests/support/com_scope.h"
#include "win/handles.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

struct HostCase {
  const char* progid;
  const char* name;
};

const HostCase kHosted[] = {{"Talvex.QuorWordCtrl", "QuorWordCtrl"}, {"Talvex.QuorSetupCtrl", "QuorSetupCtrl"}};

class AtlHost : public ::testing::TestWithParam<HostCase> {
 protected:
  using InitFunc = BOOL(WINAPI*)();
  using GetControlFunc = HRESULT(WINAPI*)(HWND, IUnknown**);

  void SetUp() override {
    atl_.reset(::LoadLibraryA("atl.dll"));
    ASSERT_TRUE(atl_);
    auto init = reinterpret_cast<InitFunc>(reinterpret_cast<void*>(::GetProcAddress(atl_.get(), "AtlAxWinInit")));
    get_control_ =
        reinterpret_cast<GetControlFunc>(reinterpret_cast<void*>(::GetProcAddress(atl_.get(), "AtlAxGetControl")));
    ASSERT_TRUE(init && get_control_);
    ASSERT_TRUE(init());
    top_ = CreateHostWindow(0, 0, 400, 300);
    ASSERT_TRUE(top_);
  }

  ComScope com_{true};
  win::unique_hmodule atl_;
  GetControlFunc get_control_ = nullptr;
  win::unique_hwnd top_;
};

TEST_P(AtlHost, SitesActivatesDrawsAndClosesTheControl) {
  HWND host = ::CreateWindowExA(0, "AtlAxWin", GetParam().progid, WS_CHILD | WS_VISIBLE, 10, 20, 200, 100, top_.get(),
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(host);
  Pump(200);
  com_ptr<IUnknown> control;
  ASSERT_EQ(get_control_(host, control.put()), S_OK);
  ASSERT_TRUE(control);
  auto object = Query<IOleObject>(control.get(), IID_IOleObject);
  auto in_place = Query<IOleInPlaceObject>(control.get(), IID_IOleInPlaceObject);
  ASSERT_TRUE(object && in_place);

  // Site: the host's, which offers windowless in-place activation and names the host window.
  com_ptr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(site.put()), S_OK);
  ASSERT_TRUE(site);
  auto windowless_site = Query<IOleInPlaceSiteWindowless>(site.get(), IID_IOleInPlaceSiteWindowless);
  ASSERT_TRUE(windowless_site);
  HWND site_window = nullptr;
  EXPECT_EQ(windowless_site->GetWindow(&site_window), S_OK);
  EXPECT_EQ(site_window, host);

  // Activation: in place and windowless, so the control made no window of its own.
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(in_place->GetWindow(&window), E_FAIL) << "active windowless";
  EXPECT_EQ(::GetWindow(host, GW_CHILD), nullptr);

  // Drawing: the host paints the windowless control into its own window.
  ::InvalidateRect(host, nullptr, TRUE);
  ::UpdateWindow(host);
  Pump(100);
  {
    win::WindowDc dc(host);
    EXPECT_TRUE(DarkAt(dc.get(), 0, 50));
    EXPECT_TRUE(DarkAt(dc.get(), 199, 50));
    EXPECT_TRUE(DarkAt(dc.get(), 100, 0));
    EXPECT_TRUE(DarkAt(dc.get(), 100, 99));
    EXPECT_FALSE(DarkAt(dc.get(), 5, 5));
    int left = 200;
    int right = -1;
    int below = 0;
    for (int y = 2; y < 98; ++y) {
      for (int x = 2; x < 198; ++x) {
        if (!DarkAt(dc.get(), x, y)) continue;
        if (x < left) left = x;
        if (x > right) right = x;
        if (y > 54) ++below;
      }
    }
    ASSERT_LT(left, right) << "the caption is drawn";
    EXPECT_NEAR((left + right) / 2.0, 100.0, 3.0) << "centred on the control";
    EXPECT_LT(below, 12) << "standing on the middle line";
  }

  // Deactivation on close: the host closes the control and takes its site back when its window goes.
  ::DestroyWindow(host);
  Pump(50);
  EXPECT_EQ(in_place->GetWindow(&window), E_UNEXPECTED) << "no longer active";
  site.reset();
  windowless_site.reset();
  com_ptr<IOleClientSite> after;
  EXPECT_EQ(object->GetClientSite(after.put()), S_OK);
  EXPECT_FALSE(after);
  object.reset();
  in_place.reset();
  EXPECT_EQ(control.release()->Release(), 0u) << "the host let the control go";
}

INSTANTIATE_TEST_SUITE_P(BothControls, AtlHost, ::testing::ValuesIn(kHosted),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
