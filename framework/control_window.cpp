#include "framework/control_window.h"

#include <cwchar>

#include "framework/module.h"
#include "win/sync.h"

namespace talvex::fw {
namespace {

ATOM g_class_atom = 0;
wchar_t g_class_name[64] = {};

void UnregisterControlClass(void*) {
  if (!g_class_atom) return;
  ::UnregisterClassW(g_class_name, Module::Get().instance());
  g_class_atom = 0;
}

HINSTANCE ClassInstance() noexcept {
  HINSTANCE instance = Module::Get().instance();
  return instance ? instance : ::GetModuleHandleW(nullptr);
}

}  // namespace

const wchar_t* ControlWindow::ClassName() noexcept {
  win::ScopedLock lock(Module::Get().window_class_lock());
  if (g_class_atom) return g_class_name;
  // A name of this module's own, so that two copies of the library in one process do not meet.
  std::swprintf(g_class_name, sizeof(g_class_name) / sizeof(g_class_name[0]), L"Talvex:%p",
                static_cast<void*>(ClassInstance()));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = kClassStyle;
  wc.lpfnWndProc = &ControlWindow::StartWindowProc;
  wc.hInstance = ClassInstance();
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = g_class_name;
  g_class_atom = ::RegisterClassExW(&wc);
  if (!g_class_atom) return nullptr;
  // A class left registered after an unload would point at code that is gone.
  if (Module::Get().instance() && !Module::Get().AddTermFunc(&UnregisterControlClass, nullptr)) {
    UnregisterControlClass(nullptr);
    return nullptr;
  }
  return g_class_name;
}

HWND ControlWindow::Create(HWND parent, const RECT& rect) noexcept {
  if (window_) return window_.get();
  const wchar_t* class_name = ClassName();
  if (!class_name) return nullptr;
  handed_over_ = false;
  // The window's first message, sent from inside CreateWindowEx, takes this object back out.
  if (!Module::Get().AddCreateWndData(this)) return nullptr;
  HWND created = ::CreateWindowExW(0, class_name, nullptr, kStyle, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, parent, nullptr, ClassInstance(), nullptr);
  // A creation that failed before any message leaves the entry behind; it must not reach the next
  // window this thread creates.
  if (!handed_over_) Module::Get().ExtractCreateWndData();
  return created ? window_.get() : nullptr;
}

void ControlWindow::Destroy() noexcept { window_.reset(); }

void ControlWindow::DestroyDetached() noexcept {
  handler_ = nullptr;
  Destroy();
}

LRESULT CALLBACK ControlWindow::StartWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ControlWindow* self = static_cast<ControlWindow*>(Module::Get().ExtractCreateWndData());
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  self->handed_over_ = true;
  self->window_.reset(window);
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindow::WindowProc));
  return WindowProc(window, message, wparam, lparam);
}

LRESULT CALLBACK ControlWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ControlWindow* self = reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  LRESULT result = 0;
  if (!(self->handler_ && self->handler_->HandleWindowMessage(window, message, wparam, lparam, result)))
    result = ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_.release();
  }
  return result;
}

}  // namespace talvex::fw
