// In-place activation and deactivation, windowed or windowless, and the in-place interfaces.
#include "framework/control.h"

#include "win/handles.h"

namespace talvex::fw {
namespace {

// With ambients present, OLEIVERB_INPLACEACTIVATE yields false and the control becomes active in
// place only; without them it yields true. A verb outside the four named here yields false either
// way.
bool VerbActivatesUi(LONG verb, bool container_has_ambients) {
  if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) return true;
  // A container without ambient properties is an old-style one, which expects every activating
  // verb to make the control UI-active.
  return !container_has_ambients && (verb == OLEIVERB_SHOW || verb == OLEIVERB_INPLACEACTIVATE);
}

}  // namespace

// The richest in-place site the client site offers decides windowless or windowed activation.
HRESULT Control::NegotiateInPlaceSite() noexcept {
  // A site already held is kept together with its windowless decision, so a further verb on an
  // active control cannot switch it between the two modes.
  if (in_place_site_) return S_OK;
  windowless_ = false;
  if (SUCCEEDED(client_site_.query(IID_IOleInPlaceSiteWindowless, in_place_site_windowless_))) {
    in_place_site_ex_ = win::com_ptr<IOleInPlaceSiteEx>(in_place_site_windowless_.get());
    // A site may offer the windowless interface and still decline. The control then gets a window,
    // yet `in_place_site_windowless_` stays set, so `windowless_` is the flag that tells the mode.
    windowless_ = in_place_site_windowless_->CanWindowlessActivate() == S_OK;
  } else {
    client_site_.query(IID_IOleInPlaceSiteEx, in_place_site_ex_);
  }
  if (in_place_site_ex_) {
    in_place_site_ = win::com_ptr<IOleInPlaceSite>(in_place_site_ex_.get());
  } else if (FAILED(client_site_.query(IID_IOleInPlaceSite, in_place_site_))) {
    return E_FAIL;
  }
  return S_OK;
}

// The in-place site is held only while the control is active in place.
void Control::DropInPlaceSite() noexcept {
  in_place_site_.reset();
  in_place_site_ex_.reset();
  in_place_site_windowless_.reset();
  windowless_ = false;
}

HRESULT Control::InPlaceActivate(LONG verb) noexcept {
  if (!client_site_) return E_UNEXPECTED;
  // The calls below run container code, which may release the control; this reference keeps the
  // object alive until the method returns.
  win::com_ptr<IUnknown> keep(controlling_unknown());
  HRESULT hr = NegotiateInPlaceSite();
  if (FAILED(hr)) {
    DropInPlaceSite();
    return hr;
  }

  if (!in_place_active_) {
    BOOL no_redraw = FALSE;
    if (in_place_site_ex_) {
      in_place_site_ex_->OnInPlaceActivateEx(&no_redraw, windowless_ ? ACTIVATE_WINDOWLESS : 0);
    } else {
      hr = in_place_site_->CanInPlaceActivate();
      // S_FALSE is a refusal that SUCCEEDED would let through, so anything but S_OK stops here,
      // and a refusal without an error code becomes E_FAIL.
      if (hr != S_OK) {
        DropInPlaceSite();
        return FAILED(hr) ? hr : E_FAIL;
      }
      in_place_site_->OnInPlaceActivate();
    }
    // This must be set before the window is created: if creation fails, InPlaceDeactivate does its
    // work, and notifies the site, only when the flag is on.
    in_place_active_ = true;
  }

  win::com_ptr<IOleInPlaceFrame> frame;
  win::com_ptr<IOleInPlaceUIWindow> ui_window;
  HWND parent = nullptr;
  if (in_place_site_->GetWindow(&parent) == S_OK) {
    // Both rectangles start from the last known position, because the result of GetWindowContext
    // is not checked and they are used afterwards in any case.
    RECT position = position_;
    RECT clip = position_;
    OLEINPLACEFRAMEINFO frame_info = {};
    frame_info.cb = sizeof(frame_info);
    in_place_site_->GetWindowContext(frame.put(), ui_window.put(), &position, &clip, &frame_info);
    if (!windowless_) {
      if (window_.get()) {
        ::ShowWindow(window_.get(), SW_SHOW);
      } else if (!CreateControlWindow(parent, position)) {
        // A windowed control without its window is not active: the site hears so.
        const DWORD error = ::GetLastError();
        // The error code is read before this call, since destroying the window and calling the
        // site can overwrite the thread's last error.
        InPlaceDeactivate();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
      }
    }
    SetObjectRects(&position, &clip);
  }

  if (VerbActivatesUi(verb, ambient_dispatch_.get() != nullptr) && !ui_active_) {
    // The flag goes up before the site call and the focus change. SetFocus sends WM_SETFOCUS at
    // once, and OnSetFocus would start another UI activation if it still found the flag down. A
    // failing site takes it back.
    ui_active_ = true;
    hr = in_place_site_->OnUIActivate();
    if (FAILED(hr)) {
      ui_active_ = false;
      return hr;
    }
    if (window_.get() && !windowless_) {
      // Focus that already sits in a child of the control's window is left there, so activation
      // does not pull it away from the child.
      if (!::IsChild(window_.get(), ::GetFocus())) ::SetFocus(window_.get());
    } else if (in_place_site_windowless_) {
      in_place_site_windowless_->SetFocus(TRUE);
    }
    IOleInPlaceActiveObject* active = static_cast<IOleInPlaceActiveObject*>(this);
    if (frame) {
      frame->SetActiveObject(active, nullptr);
      frame->SetBorderSpace(nullptr);
    }
    if (ui_window) {
      ui_window->SetActiveObject(active, nullptr);
      ui_window->SetBorderSpace(nullptr);
    }
  }
  client_site_->ShowObject();
  return S_OK;
}

HWND Control::CreateControlWindow(HWND parent, const RECT& rect) noexcept { return window_.Create(parent, rect); }

void Control::DestroyControlWindow() noexcept { window_.Destroy(); }

// IOleWindow

STDMETHODIMP Control::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  // An active windowless control reports no window even when it has one of its own, because its
  // area belongs to the container's window.
  if (in_place_active_ && windowless_) return E_FAIL;
  *window = window_.get();
  return *window ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP Control::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// IOleInPlaceObject

STDMETHODIMP Control::InPlaceDeactivate() {
  // Repeated calls end here, including one the site makes from inside its own notification, as the
  // flag is already down by then.
  if (!in_place_active_) return S_OK;
  win::com_ptr<IUnknown> keep(controlling_unknown());
  // UI deactivation comes first because it needs the in-place site, which DropInPlaceSite gives up
  // at the end.
  UIDeactivate();
  // Cleared before the window is destroyed, so that a WM_KILLFOCUS raised by the destruction
  // returns early from OnKillFocus instead of reporting to the control site.
  in_place_active_ = false;
  DestroyControlWindow();
  if (in_place_site_ex_) {
    in_place_site_ex_->OnInPlaceDeactivateEx(TRUE);
  } else if (in_place_site_) {
    in_place_site_->OnInPlaceDeactivate();
  }
  DropInPlaceSite();
  return S_OK;
}

STDMETHODIMP Control::UIDeactivate() {
  if (!ui_active_) return S_OK;
  // Cleared ahead of the calls to the frame and the site, so a nested call returns at once.
  ui_active_ = false;
  if (!in_place_site_) return S_OK;
  win::com_ptr<IOleInPlaceFrame> frame;
  win::com_ptr<IOleInPlaceUIWindow> ui_window;
  RECT position = {};
  RECT clip = {};
  OLEINPLACEFRAMEINFO frame_info = {};
  frame_info.cb = sizeof(frame_info);
  if (SUCCEEDED(in_place_site_->GetWindowContext(frame.put(), ui_window.put(), &position, &clip, &frame_info))) {
    // Undoes the SetActiveObject calls of InPlaceActivate; otherwise the frame and the document
    // window would go on routing to a control that is no longer UI-active.
    if (ui_window) ui_window->SetActiveObject(nullptr, nullptr);
    if (frame) frame->SetActiveObject(nullptr, nullptr);
  }
  in_place_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

// The window follows the position, clipped to the part inside the clip rectangle, without being
// activated or moved in the Z order.
STDMETHODIMP Control::SetObjectRects(LPCRECT position, LPCRECT clip) {
  if (!position || !clip) return E_POINTER;
  // Stored even when there is no window: a windowless control paints over this rectangle.
  position_ = *position;
  HWND window = window_.get();
  if (!window) return S_OK;
  RECT visible = {};
  win::unique_hrgn region;
  // A window region is relative to the window's corner. Position (10,10)-(110,60) with clip
  // (0,0)-(60,100) leaves (10,10)-(60,60) visible, which the offset turns into (0,0)-(50,50). When
  // the position is wholly visible no region is made, and setting a null one lifts an earlier
  // clipping.
  if (::IntersectRect(&visible, position, clip) && !::EqualRect(&visible, position)) {
    ::OffsetRect(&visible, -position->left, -position->top);
    region.reset(::CreateRectRgnIndirect(&visible));
  }
  // The window owns the region once it is set.
  if (::SetWindowRgn(window, region.get(), TRUE)) region.release();
  ::SetWindowPos(window, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

STDMETHODIMP Control::ReactivateAndUndo() { return E_NOTIMPL; }

// IOleInPlaceObjectWindowless

STDMETHODIMP Control::OnWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (!result) return E_POINTER;
  *result = 0;
  win::com_ptr<IUnknown> keep(controlling_unknown());
  // A forwarded message is for the control's area in the container's window, not for any window
  // the control has of its own.
  HWND window = in_place_active_ && windowless_ ? nullptr : window_.get();
  // S_FALSE tells the container that the control did not handle the message, which leaves the
  // default processing to the container.
  return ProcessWindowMessage(window, message, wparam, lparam, *result) ? S_OK : S_FALSE;
}

STDMETHODIMP Control::GetDropTarget(IDropTarget** target) {
  if (!target) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;
}

// IOleInPlaceActiveObject

STDMETHODIMP Control::TranslateAccelerator(LPMSG) { return S_FALSE; }

STDMETHODIMP Control::OnFrameWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP Control::OnDocWindowActivate(BOOL activate) {
  // Only the UI state is given up: the control stays active in place and keeps its window.
  // Activating the document again does not restore the UI state here; that takes a verb, focus or
  // a mouse click.
  if (!activate) UIDeactivate();
  return S_OK;
}

STDMETHODIMP Control::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

STDMETHODIMP Control::EnableModeless(BOOL) { return S_OK; }

}  // namespace talvex::fw
