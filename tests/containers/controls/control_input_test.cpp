// A real left-button double-click on the document control's window, made with the system's input
// queue: the window class delivers double-clicks, and a double-click is the cancel message.
#include <windows.h>
#include <oleidl.h>

#include <vector>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/support/com_scope.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

// Clicks at a screen point: the pointer moves there first.
void Click(POINT at, int times) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  // The move and all presses go to SendInput as one batch, so no other input can slip between them
  // and split a double-click.
  std::vector<INPUT> inputs;
  INPUT move = {};
  move.type = INPUT_MOUSE;
  // Absolute moves use a 0 to 65535 scale across the primary screen. Adding half the width rounds
  // to the nearest step: on a 1920-pixel screen x = 740 becomes 25259, where plain division would
  // give 25258.
  move.mi.dx = static_cast<LONG>((at.x * 65536LL + width / 2) / width);
  move.mi.dy = static_cast<LONG>((at.y * 65536LL + height / 2) / height);
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs.push_back(move);
  for (int i = 0; i < times; ++i) {
    INPUT press = {};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs.push_back(press);
    press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    inputs.push_back(press);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(ControlInput, RealDoubleClickFiresExcuteCancel) {
  ComScope com(true);
  // Away from the corner where other test programs put their windows, and on top.
  win::unique_hwnd host = CreateHostWindow(640, 480, 300, 200);
  ASSERT_TRUE(host);
  ::SetWindowPos(host.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(host.get());
  const RECT position = {20, 20, 220, 120};
  TestSite site(SiteKind::kInPlace, host.get(), position);
  com_ptr<IUnknown> control = CreateControl(kWordCtrl);
  auto object = Query<IOleObject>(control.get(), IID_IOleObject);
  ASSERT_TRUE(object);
  ASSERT_EQ(object->SetClientSite(&site), S_OK);
  RECT rect = position;
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host.get(), &rect), S_OK);
  HWND window = nullptr;
  Query<IOleInPlaceObject>(control.get(), IID_IOleInPlaceObject)->GetWindow(&window);
  ASSERT_TRUE(window);
  std::vector<EventCall> journal;
  EventSink sink("page", journal);
  ASSERT_NE(Connect(control.get(), DIID__IQuorWordCtrlEvents, &sink), 0u);
  Pump(100);

  // The control's rectangle is 200 by 100, so this is its middle in client coordinates.
  POINT centre = {100, 50};
  ::ClientToScreen(window, &centre);
  // Real input goes to whatever window is on top at that point, so a covered control must fail
  // here and not as a missing event.
  ASSERT_EQ(::WindowFromPoint(centre), window);

  Click(centre, 1);
  Pump(300);
  EXPECT_TRUE(journal.empty()) << "a single click is no cancel";
  // Outlasts the double-click interval, so the single click can't pair with the first press of the
  // next pair.
  Pump(::GetDoubleClickTime() + 100);
  journal.clear();

  Click(centre, 2);
  Pump(2000, [&] { return !journal.empty(); });
  // The pump above returns at the first event; this extra time lets an unwanted second one arrive
  // and fail the exact comparison.
  Pump(100);
  EXPECT_EQ(Fired(journal), std::vector<DISPID>{2}) << "one double-click, one ExcuteCancel";

  // Closes while the site, sink and host window all still exist, and only then takes the site
  // away.
  object->Close(OLECLOSE_NOSAVE);
  object->SetClientSite(nullptr);
}

}  // namespace
