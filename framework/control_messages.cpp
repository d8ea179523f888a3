// The control's message handling: the framework's control messages, then the control's own, then
// the default reflection of notifications that a parent sends back to its child.
#include "framework/control.h"

#include "win/drawing.h"

namespace talvex::fw {
namespace {

constexpr UINT kReflectedBase = 0x2000;

// The notifications a parent reflects (its number plus 0x2000) that the control leaves to the
// default window procedure.
bool IsDefaultReflected(UINT message) {
  if (message >= 0x202B && message <= 0x202F) return true;
  if (message >= 0x2132 && message <= 0x2138) return true;
  switch (message) {
    case 0x2039:
    case 0x204E:
    case 0x2111:
    case 0x2114:
    case 0x2115:
    case 0x2210:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Control::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                  LRESULT& result) noexcept {
  // A page's event handler may drop the last reference while its event is being fired.
  win::com_ptr<IUnknown> keep(controlling_unknown());
  return ProcessWindowMessage(window, message, wparam, lparam, result);
}

bool Control::ProcessWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   LRESULT& result) noexcept {
  result = 0;
  switch (message) {
    case WM_PAINT:
      OnPaint(window, reinterpret_cast<HDC>(wparam));
      return true;
    case WM_SETFOCUS:
      OnSetFocus();
      break;
    case WM_KILLFOCUS:
      OnKillFocus();
      break;
    case WM_MOUSEACTIVATE:
      OnMouseActivate();
      break;
    default:
      break;
  }
  if (ProcessControlMessage(message, wparam, lparam, result)) return true;
  if (IsDefaultReflected(message)) {
    result = ::DefWindowProcW(window, message - kReflectedBase, wparam, lparam);
    return true;
  }
  return false;
}

// The window paints into its own DC or into the one passed with the message, over its client
// area; a windowless control paints over its position.
void Control::OnPaint(HWND window, HDC given) noexcept {
  RECT bounds = position_;
  if (window) ::GetClientRect(window, &bounds);
  const RECTL bounds_l = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  if (given) {
    DrawInDeviceUnits(given, nullptr, nullptr, bounds_l);
    return;
  }
  if (!window) return;
  win::PaintScope paint(window);
  if (paint.get()) DrawInDeviceUnits(paint.get(), nullptr, nullptr, bounds_l);
}

void Control::OnSetFocus() noexcept {
  if (!in_place_active_) return;
  if (!ui_active_) InPlaceActivate(OLEIVERB_UIACTIVATE);
  win::com_ptr<IOleControlSite> site;
  if (SUCCEEDED(client_site_.query(IID_IOleControlSite, site))) site->OnFocus(TRUE);
}

void Control::OnKillFocus() noexcept {
  if (!in_place_active_) return;
  HWND window = window_.get();
  if (window && ::IsChild(window, ::GetFocus())) return;
  win::com_ptr<IOleControlSite> site;
  if (SUCCEEDED(client_site_.query(IID_IOleControlSite, site))) site->OnFocus(FALSE);
}

void Control::OnMouseActivate() noexcept {
  if (!InDesignMode()) InPlaceActivate(OLEIVERB_UIACTIVATE);
}

}  // namespace talvex::fw
