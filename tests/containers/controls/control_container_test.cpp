// The controls in the project's own container, which does what a browser page does: it sites them,
// activates them in place windowed or windowless, moves and clips them, quick-activates them,
// connects event sinks, forwards window messages and takes them down again.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_objects.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

const RECT kPosition = {20, 30, 220, 130};

RECT RectInParent(HWND window) {
  RECT rect = {};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
  if (::EqualRect(&a, &b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                       << ") vs (" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
}


// One control in one container: the host window, the site and the control's interfaces.
class Embedded {
 public:
  Embedded(const wchar_t* progid, SiteKind kind)
      : host_(CreateHostWindow()), site_(kind, host_.get(), kPosition), control_(CreateControl(progid)) {
    object_ = Query<IOleObject>(control_.get(), IID_IOleObject);
    in_place_ = Query<IOleInPlaceObjectWindowless>(control_.get(), IID_IOleInPlaceObjectWindowless);
  }
  ~Embedded() {
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
    }
  }
  bool ok() const { return host_ && object_ && in_place_; }
  HRESULT Activate(LONG verb = OLEIVERB_INPLACEACTIVATE) {
    HRESULT hr = object_->SetClientSite(&site_);
    if (FAILED(hr)) return hr;
    RECT position = kPosition;
    return object_->DoVerb(verb, nullptr, &site_, 0, host_.get(), &position);
  }
  HWND ControlWindow() {
    HWND window = nullptr;
    return SUCCEEDED(in_place_->GetWindow(&window)) ? window : nullptr;
  }

  win::unique_hwnd host_;
  TestSite site_;
  com_ptr<IUnknown> control_;
  com_ptr<IOleObject> object_;
  com_ptr<IOleInPlaceObjectWindowless> in_place_;
};

struct ActivationCase {
  const char* name;
  const wchar_t* progid;
  SiteKind kind;
  bool windowless;
  const char* activation_call;
  const char* deactivation_call;
};

const ActivationCase kActivations[] = {
    {"WordInPlaceSite", kWordCtrl, SiteKind::kInPlace, false, "OnInPlaceActivate", "OnInPlaceDeactivate"},
    {"WordWindowlessRefused", kWordCtrl, SiteKind::kWindowlessRefused, false, "OnInPlaceActivateEx:windowed",
     "OnInPlaceDeactivateEx"},
    {"WordWindowless", kWordCtrl, SiteKind::kWindowless, true, "OnInPlaceActivateEx:windowless",
     "OnInPlaceDeactivateEx"},
    {"SetupInPlaceSite", kSetupCtrl, SiteKind::kInPlace, false, "OnInPlaceActivate", "OnInPlaceDeactivate"},
    {"SetupWindowless", kSetupCtrl, SiteKind::kWindowless, true, "OnInPlaceActivateEx:windowless",
     "OnInPlaceDeactivateEx"},
};

class Activation : public ::testing::TestWithParam<ActivationCase> {
 protected:
  ComScope com_{true};
};

TEST_P(Activation, ActivatesInPlaceAndDeactivates) {
  const ActivationCase& c = GetParam();
  Embedded e(c.progid, c.kind);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  com_ptr<IOleClientSite> site;
  ASSERT_EQ(e.object_->GetClientSite(site.put()), S_OK);
  EXPECT_EQ(site.get(), static_cast<IOleClientSite*>(&e.site_));
  EXPECT_TRUE(e.site_.Called(c.activation_call));
  EXPECT_TRUE(e.site_.Called("ShowObject"));
  EXPECT_TRUE(e.site_.Called("OnUIActivate")) << "a container without ambient properties UI-activates";

  HWND window = reinterpret_cast<HWND>(1);
  const HRESULT hr = e.in_place_->GetWindow(&window);
  if (c.windowless) {
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(::GetWindow(e.host_.get(), GW_CHILD), nullptr) << "a windowless control makes no window";
  } else {
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_EQ(::GetParent(window), e.host_.get());
    EXPECT_TRUE(SameRect(RectInParent(window), kPosition));
    EXPECT_EQ(::GetClassLongPtrW(window, GCL_STYLE), ULONG_PTR(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrW(window, GCLP_HCURSOR)), ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    EXPECT_EQ(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND), ULONG_PTR(COLOR_WINDOW + 1));
    EXPECT_EQ(::GetClassLongPtrW(window, GCL_CBCLSEXTRA), 0u);
    EXPECT_EQ(::GetClassLongPtrW(window, GCL_CBWNDEXTRA), 0u);
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD wanted = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(style & (WS_BORDER | WS_CAPTION | WS_TABSTOP), 0u);
    EXPECT_EQ(::GetWindowLongPtrW(window, GWL_EXSTYLE), 0);
    EXPECT_EQ(::GetWindowTextLengthW(window), 0);
    EXPECT_EQ(::GetMenu(window), nullptr);
  }

  EXPECT_EQ(e.in_place_->InPlaceDeactivate(), S_OK);
  EXPECT_TRUE(e.site_.Called("OnUIDeactivate"));
  EXPECT_TRUE(e.site_.Called(c.deactivation_call));
  if (!c.windowless) {
    EXPECT_FALSE(::IsWindow(window)) << "deactivation destroys the window";
  }
  EXPECT_EQ(e.in_place_->GetWindow(&window), E_UNEXPECTED);
  EXPECT_EQ(e.in_place_->InPlaceDeactivate(), S_OK) << "a second deactivation does nothing";

  // Activated again and then closed, as a page does when it goes away.
  e.site_.ClearCalls();
  ASSERT_EQ(e.Activate(), S_OK);
  EXPECT_TRUE(e.site_.Called(c.activation_call));
  window = e.ControlWindow();
  EXPECT_EQ(window != nullptr, !c.windowless);
  EXPECT_EQ(e.object_->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_TRUE(e.site_.Called(c.deactivation_call));
  if (!c.windowless) {
    EXPECT_FALSE(::IsWindow(window)) << "closing destroys the window";
  }
  EXPECT_EQ(e.object_->SetClientSite(nullptr), S_OK);
  com_ptr<IOleClientSite> none;
  EXPECT_EQ(e.object_->GetClientSite(none.put()), S_OK);
  EXPECT_FALSE(none);
  site.reset();
  EXPECT_EQ(e.site_.refs(), 1u) << "the control keeps no reference to a site it was taken from";
}

INSTANTIATE_TEST_SUITE_P(Sites, Activation, ::testing::ValuesIn(kActivations),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) { return std::string(info.param.name); });

class Container : public ::testing::Test {
 protected:
  ComScope com_{true};
};

TEST_F(Container, SetObjectRectsClipsAndMovesWithoutActivationOrZOrderChange) {
  Embedded e(kWordCtrl, SiteKind::kInPlace);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  HWND window = e.ControlWindow();
  ASSERT_TRUE(window);
  // Siblings on both sides in the Z order, and the focus on one of them.
  win::unique_hwnd before(::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, e.host_.get(),
                                            nullptr, nullptr, nullptr));
  ::SetWindowPos(before.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  win::unique_hwnd after(::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, e.host_.get(),
                                           nullptr, nullptr, nullptr));
  ::SetWindowPos(after.get(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::SetFocus(before.get());
  const HWND previous = ::GetWindow(window, GW_HWNDPREV);
  const HWND next = ::GetWindow(window, GW_HWNDNEXT);

  struct {
    const char* what;
    RECT position;
    RECT clip;
    bool region;
    RECT region_box;
  } const cases[] = {
      {"clip equal to the position", {40, 50, 240, 150}, {40, 50, 240, 150}, false, {}},
      {"clip around the position", {10, 10, 110, 60}, {0, 0, 400, 300}, false, {}},
      {"clip cutting right and top", {40, 50, 240, 150}, {0, 70, 200, 300}, true, {0, 20, 160, 100}},
      {"clip inside", {40, 50, 240, 150}, {60, 60, 100, 100}, true, {20, 10, 60, 50}},
      {"clip apart from the position", {40, 50, 240, 150}, {300, 200, 350, 250}, false, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(e.in_place_->SetObjectRects(&c.position, &c.clip), S_OK) << c.what;
    EXPECT_TRUE(SameRect(RectInParent(window), c.position)) << c.what;
    win::unique_hrgn region(::CreateRectRgn(0, 0, 0, 0));
    const int kind = ::GetWindowRgn(window, region.get());
    if (c.region) {
      EXPECT_EQ(kind, SIMPLEREGION) << c.what;
      RECT box = {};
      ::GetRgnBox(region.get(), &box);
      EXPECT_TRUE(SameRect(box, c.region_box)) << c.what;
    } else {
      EXPECT_EQ(kind, ERROR) << c.what << ": no region";
    }
    EXPECT_EQ(::GetWindow(window, GW_HWNDPREV), previous) << c.what;
    EXPECT_EQ(::GetWindow(window, GW_HWNDNEXT), next) << c.what;
    EXPECT_EQ(::GetFocus(), before.get()) << c.what << ": not activated";
  }
  const RECT any = {0, 0, 1, 1};
  EXPECT_EQ(e.in_place_->SetObjectRects(nullptr, &any), E_POINTER);
  EXPECT_EQ(e.in_place_->SetObjectRects(&any, nullptr), E_POINTER);
}

TEST_F(Container, WindowPaintsThroughTheDrawingStep) {
  Embedded e(kWordCtrl, SiteKind::kInPlace);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  HWND window = e.ControlWindow();
  ASSERT_TRUE(window);

  // A DC passed with WM_PAINT is painted over the client area.
  Surface surface(200, 100, RGB(0, 160, 0));
  EXPECT_EQ(::SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(surface.dc()), 0), 0);
  Surface reference(200, 100, RGB(0, 160, 0));
  DrawReference(reference.dc(), RECT{0, 0, 200, 100}, "ATL 3.0 : QuorWordCtrl");
  EXPECT_TRUE(surface.SameAs(reference));

  // The window's own painting.
  ::InvalidateRect(window, nullptr, TRUE);
  ::UpdateWindow(window);
  Pump(50);
  win::WindowDc dc(window);
  EXPECT_TRUE(DarkAt(dc.get(), 0, 50));
  EXPECT_TRUE(DarkAt(dc.get(), 199, 50));
  EXPECT_TRUE(DarkAt(dc.get(), 100, 0));
  EXPECT_FALSE(DarkAt(dc.get(), 5, 5));
  int caption = 0;
  for (int x = 20; x < 180; ++x) {
    for (int y = 30; y < 50; ++y) caption += DarkAt(dc.get(), x, y) ? 1 : 0;
  }
  EXPECT_GT(caption, 20) << "the caption above the middle line";
}

TEST_F(Container, FocusIsReportedToTheControlSite) {
  Embedded e(kSetupCtrl, SiteKind::kInPlace);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  HWND window = e.ControlWindow();
  ASSERT_TRUE(window);
  win::unique_hwnd other(::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 300, 200, 20, 20, e.host_.get(),
                                           nullptr, nullptr, nullptr));
  ::SetFocus(other.get());
  e.site_.ClearCalls();
  ::SetFocus(window);
  EXPECT_TRUE(e.site_.Called("OnFocus:1"));
  ::SetFocus(other.get());
  EXPECT_TRUE(e.site_.Called("OnFocus:0"));
}

TEST_F(Container, QuickActivationConnectsTheSinksAndReportsStatus) {
  struct {
    const wchar_t* progid;
    bool event_point;
  } const cases[] = {{kWordCtrl, true}, {kSetupCtrl, false}};
  for (const auto& c : cases) {
    win::unique_hwnd host = CreateHostWindow();
    TestSite site(SiteKind::kInPlace, host.get(), kPosition);
    PropertyNotifySink notify;
    std::vector<EventCall> journal;
    EventSink events("events", journal);
    {
      com_ptr<IUnknown> control = CreateControl(c.progid);
      auto quick = Query<IQuickActivate>(control.get(), IID_IQuickActivate);
      ASSERT_TRUE(quick);
      QACONTAINER container = {};
      container.cbSize = sizeof(container);
      container.pClientSite = &site;
      container.pAdviseSink = &site;
      container.pPropertyNotifySink = &notify;
      container.pUnkEventSink = &events;
      QACONTROL answer = {};
      answer.cbSize = sizeof(answer);
      ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
      EXPECT_EQ(answer.dwMiscStatus, 131473u);
      EXPECT_EQ(answer.dwViewStatus, DWORD(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
      EXPECT_NE(answer.dwPropNotifyCookie, 0u);
      EXPECT_EQ(answer.dwEventCookie != 0, c.event_point) << "only where the default source has a connection point";
      EXPECT_EQ(notify.refs, 2u);

      auto object = Query<IOleObject>(control.get(), IID_IOleObject);
      com_ptr<IOleClientSite> given;
      object->GetClientSite(given.put());
      EXPECT_EQ(given.get(), static_cast<IOleClientSite*>(&site));
      auto view = Query<IViewObject2>(control.get(), IID_IViewObject2);
      com_ptr<IAdviseSink> advise;
      DWORD aspects = 0;
      view->GetAdvise(&aspects, nullptr, advise.put());
      EXPECT_EQ(advise.get(), static_cast<IAdviseSink*>(&site));
      EXPECT_EQ(aspects, DWORD(DVASPECT_CONTENT));
      // An inactive control tells its view advise sink when its picture changes.
      SIZEL size = {1000, 1000};
      object->SetExtent(DVASPECT_CONTENT, &size);
      EXPECT_TRUE(site.Called("OnViewChange"));

      // The quick-activated event sink hears the events.
      auto in_place = Query<IOleInPlaceObjectWindowless>(control.get(), IID_IOleInPlaceObjectWindowless);
      LRESULT result = 1;
      in_place->OnWindowMessage(0xA9, 0, 0, &result);
      EXPECT_EQ(Fired(journal), c.event_point ? std::vector<DISPID>{1} : std::vector<DISPID>{});

      QACONTAINER small = container;
      small.cbSize = 8;
      EXPECT_EQ(quick->QuickActivate(&small, &answer), E_INVALIDARG);
      EXPECT_EQ(quick->QuickActivate(nullptr, &answer), E_POINTER);
      object->SetClientSite(nullptr);
      view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    }
    EXPECT_EQ(notify.refs, 1u) << "released with the control";
    EXPECT_EQ(events.refs(), 1u);
    EXPECT_EQ(site.refs(), 1u);
  }
}

// The document control's completion messages become events, for every connected sink in slot
// order, once per message, whatever the parameters, also while events are frozen.
TEST_F(Container, CompletionMessagesFireToEverySinkInSlotOrder) {
  Embedded e(kWordCtrl, SiteKind::kInPlace);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  HWND window = e.ControlWindow();
  ASSERT_TRUE(window);
  std::vector<EventCall> journal;
  EventSink failing("failing", journal, E_FAIL);
  EventSink second("second", journal, S_OK);
  const DWORD failing_cookie = Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &failing);
  const DWORD second_cookie = Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &second);
  ASSERT_NE(failing_cookie, 0u);
  ASSERT_NE(second_cookie, 0u);
  auto control = Query<IOleControl>(e.control_.get(), IID_IOleControl);
  ASSERT_EQ(control->FreezeEvents(TRUE), S_OK);

  ::PostMessageW(window, 0xA9, 7, 9);
  ::PostMessageW(window, 0xA9, 0xFFFF, -1);
  ::PostMessageW(window, 0x203, 0, 0);
  Pump(2000, [&] { return journal.size() >= 6; });
  Pump(50);
  EXPECT_EQ(Fired(journal), (std::vector<DISPID>{1, 1, 1, 1, 2, 2}));
  ASSERT_EQ(journal.size(), 6u);
  const char* order[] = {"failing", "second"};
  for (size_t i = 0; i < journal.size(); ++i) {
    const EventCall& call = journal[i];
    EXPECT_EQ(call.sink, order[i % 2]) << i;
    EXPECT_EQ(call.lcid, LCID(LOCALE_USER_DEFAULT)) << i;
    EXPECT_EQ(call.flags, WORD(DISPATCH_METHOD)) << i;
    EXPECT_EQ(call.args, 0u) << i;
    EXPECT_EQ(call.named_args, 0u) << i;
    EXPECT_TRUE(call.has_result) << i;
    EXPECT_EQ(call.result_type, VARTYPE(VT_EMPTY)) << i << ": the result is cleared before each call";
    EXPECT_FALSE(call.has_exception_info) << i;
    EXPECT_FALSE(call.has_arg_error) << i;
  }
  EXPECT_EQ(::SendMessageW(window, 0xA9, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(window, 0x203, 0, 0), 0);

  // A disconnected sink leaves an empty slot, which is skipped.
  journal.clear();
  Disconnect(e.control_.get(), DIID__IQuorWordCtrlEvents, failing_cookie);
  ::SendMessageW(window, 0x203, 0, 0);
  EXPECT_EQ(Fired(journal), std::vector<DISPID>{2});
  EXPECT_EQ(Fired(journal, "second"), std::vector<DISPID>{2});

  // With no sink the message is still handled.
  journal.clear();
  Disconnect(e.control_.get(), DIID__IQuorWordCtrlEvents, second_cookie);
  LRESULT result = 1;
  EXPECT_EQ(e.in_place_->OnWindowMessage(0xA9, 0, 0, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(journal.empty());
  control->FreezeEvents(FALSE);
  EXPECT_EQ(failing.refs(), 1u);
  EXPECT_EQ(second.refs(), 1u);
}

// After an Unadvise the first free slot takes the next sink: its cookie is the freed one and it
// hears the events in that slot's place.
TEST_F(Container, FreedSlotIsUsedAgain) {
  Embedded e(kWordCtrl, SiteKind::kWindowless);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  std::vector<EventCall> journal;
  EventSink a("a", journal), b("b", journal), c("c", journal), d("d", journal), f("f", journal);
  ASSERT_EQ(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &a), 1u);
  ASSERT_EQ(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &b), 2u);
  ASSERT_EQ(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &c), 3u);
  Disconnect(e.control_.get(), DIID__IQuorWordCtrlEvents, 2);
  EXPECT_EQ(b.refs(), 1u);
  EXPECT_EQ(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &d), 2u);
  EXPECT_EQ(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &f), 4u);

  LRESULT result = 1;
  ASSERT_EQ(e.in_place_->OnWindowMessage(0xA9, 0, 0, &result), S_OK);
  std::vector<std::string> order;
  for (const EventCall& call : journal) order.push_back(call.sink);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "c", "f"}));

  auto container = Query<IConnectionPointContainer>(e.control_.get(), IID_IConnectionPointContainer);
  com_ptr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IQuorWordCtrlEvents, point.put()), S_OK);
  com_ptr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
  std::vector<DWORD> cookies;
  CONNECTDATA data = {};
  while (connections->Next(1, &data, nullptr) == S_OK) {
    cookies.push_back(data.dwCookie);
    data.pUnk->Release();
  }
  EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 3, 4}));
  connections.reset();
  EXPECT_EQ(point->Unadvise(2), S_OK);
  EXPECT_EQ(point->Unadvise(2), CONNECT_E_NOCONNECTION) << "a cookie is good for one Unadvise";
  EXPECT_EQ(point->Unadvise(5), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(d.refs(), 1u);
}

// The in-place site is the site of the container the control is active in, held only while it is:
// a control re-sited into another container activates there and lets the first container go.
TEST_F(Container, ReSitedControlActivatesInTheNewContainerAndReleasesTheOld) {
  for (bool deactivated_first : {true, false}) {
    SCOPED_TRACE(deactivated_first ? "deactivated, then re-sited" : "re-sited while active");
    win::unique_hwnd host_a = CreateHostWindow();
    win::unique_hwnd host_b = CreateHostWindow(100, 100);
    TestSite a(SiteKind::kWindowless, host_a.get(), kPosition);
    TestSite b(SiteKind::kInPlace, host_b.get(), kPosition);
    {
      com_ptr<IUnknown> control = CreateControl(kWordCtrl);
      auto object = Query<IOleObject>(control.get(), IID_IOleObject);
      auto in_place = Query<IOleInPlaceObject>(control.get(), IID_IOleInPlaceObject);
      ASSERT_TRUE(object && in_place);
      RECT position = kPosition;
      ASSERT_EQ(object->SetClientSite(&a), S_OK);
      ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &a, 0, host_a.get(), &position), S_OK);
      ASSERT_TRUE(a.Called("OnInPlaceActivateEx:windowless"));
      if (deactivated_first) {
        ASSERT_EQ(in_place->InPlaceDeactivate(), S_OK);
        EXPECT_EQ(a.refs(), 2u) << "an inactive control holds the client site only";
      }
      a.ClearCalls();
      ASSERT_EQ(object->SetClientSite(&b), S_OK);
      EXPECT_EQ(a.refs(), 1u) << "the first container is let go";
      EXPECT_EQ(a.Called("OnInPlaceDeactivateEx"), !deactivated_first)
          << "an active control is deactivated in the container it leaves";
      const size_t calls_of_a = a.calls().size();

      ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &b, 0, host_b.get(), &position), S_OK);
      EXPECT_TRUE(b.Called("OnInPlaceActivate"));
      EXPECT_TRUE(b.Called("ShowObject"));
      EXPECT_EQ(a.calls().size(), calls_of_a) << "nothing of the activation went to the first container";
      HWND window = nullptr;
      ASSERT_EQ(in_place->GetWindow(&window), S_OK) << "windowed, as the second container asks";
      EXPECT_EQ(::GetParent(window), host_b.get());
      EXPECT_EQ(a.refs(), 1u);

      ASSERT_EQ(in_place->InPlaceDeactivate(), S_OK);
      EXPECT_TRUE(b.Called("OnInPlaceDeactivate"));
      EXPECT_EQ(b.refs(), 2u);
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
    }
    EXPECT_EQ(a.refs(), 1u);
    EXPECT_EQ(b.refs(), 1u);
  }
}

// A windowed activation whose window cannot be made (the container names a parent that is no
// window) fails, tells the site the control is inactive again, and can be repeated once the
// container has a window.
TEST_F(Container, WindowedActivationWithoutItsWindowFailsAndStaysInactive) {
  const HWND no_window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF0000));
  struct {
    SiteKind kind;
    const char* deactivation_call;
  } const cases[] = {{SiteKind::kInPlace, "OnInPlaceDeactivate"},
                     {SiteKind::kWindowlessRefused, "OnInPlaceDeactivateEx"}};
  for (const auto& c : cases) {
    for (const wchar_t* progid : {kWordCtrl, kSetupCtrl}) {
      Embedded e(progid, c.kind);
      ASSERT_TRUE(e.ok());
      e.site_.set_host(no_window);
      const HRESULT hr = e.Activate(OLEIVERB_UIACTIVATE);
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
      EXPECT_TRUE(e.site_.Called(c.deactivation_call));
      EXPECT_FALSE(e.site_.Called("OnUIActivate"));
      EXPECT_FALSE(e.site_.Called("ShowObject"));
      HWND window = reinterpret_cast<HWND>(1);
      EXPECT_EQ(e.in_place_->GetWindow(&window), E_UNEXPECTED);
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(e.site_.refs(), 2u) << "an inactive control holds the client site only";

      e.site_.set_host(e.host_.get());
      e.site_.ClearCalls();
      ASSERT_EQ(e.Activate(), S_OK);
      EXPECT_TRUE(e.site_.Called("ShowObject"));
      EXPECT_TRUE(::IsWindow(e.ControlWindow()));
    }
  }
}

TEST_F(Container, WindowlessContainerForwardsMessages) {
  Embedded e(kWordCtrl, SiteKind::kWindowless);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  ASSERT_EQ(e.ControlWindow(), nullptr);
  std::vector<EventCall> journal;
  EventSink sink("sink", journal);
  ASSERT_NE(Connect(e.control_.get(), DIID__IQuorWordCtrlEvents, &sink), 0u);

  LRESULT result = 1;
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 70), &result), S_OK);
  EXPECT_EQ(result, 0);
  result = 1;
  EXPECT_EQ(e.in_place_->OnWindowMessage(0xA9, 3, 4, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Fired(journal), (std::vector<DISPID>{2, 1}));
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 70), &result), S_FALSE);
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 70), &result), S_FALSE);
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_PAINT, 0, 0, nullptr), E_POINTER);

  // A forwarded WM_PAINT with the container's DC paints over the control's position.
  Surface surface(400, 300, RGB(0, 160, 0));
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_PAINT, reinterpret_cast<WPARAM>(surface.dc()), 0, &result), S_OK);
  Surface reference(400, 300, RGB(0, 160, 0));
  DrawReference(reference.dc(), kPosition, "ATL 3.0 : QuorWordCtrl");
  EXPECT_TRUE(surface.SameAs(reference));

  // The control follows the position the container reports.
  const RECT moved = {50, 60, 150, 110};
  ASSERT_EQ(e.in_place_->SetObjectRects(&moved, &moved), S_OK);
  surface.Fill(RGB(0, 160, 0));
  EXPECT_EQ(e.in_place_->OnWindowMessage(WM_PAINT, reinterpret_cast<WPARAM>(surface.dc()), 0, &result), S_OK);
  reference.Fill(RGB(0, 160, 0));
  DrawReference(reference.dc(), moved, "ATL 3.0 : QuorWordCtrl");
  EXPECT_TRUE(surface.SameAs(reference));

  // A change of its picture is the container's to repaint.
  e.site_.ClearCalls();
  SIZEL size = {2000, 1000};
  ASSERT_EQ(e.object_->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_TRUE(e.site_.Called("InvalidateRect"));
}

TEST_F(Container, SetupControlHasNoMessagesOfItsOwn) {
  Embedded e(kSetupCtrl, SiteKind::kWindowless);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e.Activate(), S_OK);
  LRESULT result = 0;
  EXPECT_EQ(e.in_place_->OnWindowMessage(0xA9, 0, 0, &result), S_FALSE);
  EXPECT_EQ(e.in_place_->OnWindowMessage(0x203, 0, 0, &result), S_FALSE);
  EXPECT_EQ(e.in_place_->OnWindowMessage(0x2111, 0, 0, &result), S_OK) << "the default reflection stays";
}

// A notification reflected back to the control (its number plus 0x2000) gets the default window
// procedure's answer to the notification itself; other numbers are left to default processing.
TEST_F(Container, ReflectedNotificationsGetTheDefaultAnswer) {
  const UINT reflected[] = {0x202B, 0x202C, 0x202D, 0x202E, 0x202F, 0x2039, 0x204E, 0x2111, 0x2114,
                            0x2115, 0x2132, 0x2133, 0x2134, 0x2135, 0x2136, 0x2137, 0x2138, 0x2210};
  const UINT others[] = {0x202A, 0x2030, 0x2038, 0x204D, 0x2110, 0x2112, 0x2116, 0x2131, 0x2139, 0x2211, 0x0111};
  for (const wchar_t* progid : {kWordCtrl, kSetupCtrl}) {
    Embedded e(progid, SiteKind::kInPlace);
    ASSERT_TRUE(e.ok());
    ASSERT_EQ(e.Activate(), S_OK);
    HWND window = e.ControlWindow();
    ASSERT_TRUE(window);
    Surface surface(10, 10, RGB(0, 0, 0));
    const WPARAM wparam = reinterpret_cast<WPARAM>(surface.dc());
    const LPARAM lparam = reinterpret_cast<LPARAM>(window);
    int nonzero = 0;
    for (UINT message : reflected) {
      const LRESULT expected = ::DefWindowProcW(window, message - 0x2000, wparam, lparam);
      nonzero += expected != 0 ? 1 : 0;
      EXPECT_EQ(::SendMessageW(window, message, wparam, lparam), expected) << std::hex << message;
    }
    EXPECT_GT(nonzero, 0) << "some default answers differ from 0 and so show the reflection";
    EXPECT_EQ(::SendMessageW(window, 0x2133, wparam, lparam), LRESULT(::GetSysColorBrush(COLOR_WINDOW)));
    for (UINT message : others) {
      EXPECT_EQ(::SendMessageW(window, message, wparam, lparam), ::DefWindowProcW(window, message, wparam, lparam))
          << std::hex << message;
    }

    // The same for a windowless control: forwarded, answered, and handled.
    Embedded w(progid, SiteKind::kWindowless);
    ASSERT_EQ(w.Activate(), S_OK);
    LRESULT result = 0;
    EXPECT_EQ(w.in_place_->OnWindowMessage(0x202E, 5, 0, &result), S_OK);
    EXPECT_EQ(result, ::DefWindowProcW(nullptr, 0x2E, 5, 0));
    EXPECT_EQ(w.in_place_->OnWindowMessage(0x2130, 0, 0, &result), S_FALSE);
  }
}

}  // namespace
