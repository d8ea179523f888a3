#pragma once
// The control's own window: one private window class per process, and a window tied to its
// handler from the first message on.
#include <windows.h>

#include "win/handles.h"

namespace talvex::fw {

class WindowMessageHandler {
 public:
  // Answers true when the message was handled; `result` is then the window procedure's result.
  virtual bool HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   LRESULT& result) noexcept = 0;

 protected:
  ~WindowMessageHandler() = default;
};

class ControlWindow {
 public:
  // Class styles: redraw on resize both ways, and double-clicks delivered.
  static constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

  explicit ControlWindow(WindowMessageHandler& handler) noexcept : handler_(&handler) {}
  ~ControlWindow() { DestroyDetached(); }
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  // Creates the window as a child of `parent` at `rect`; null when that fails.
  HWND Create(HWND parent, const RECT& rect) noexcept;
  void Destroy() noexcept;
  // Destroys the window without calling the handler again (its owner is going away).
  void DestroyDetached() noexcept;
  HWND get() const noexcept { return window_.get(); }

  // The window class's name, registering the class on first use; null when registration failed.
  static const wchar_t* ClassName() noexcept;

 private:
  static LRESULT CALLBACK StartWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  WindowMessageHandler* handler_;
  // Given up by the window procedure itself at WM_NCDESTROY, whoever destroyed the window.
  win::unique_hwnd window_;
  bool handed_over_ = false;
};

}  // namespace talvex::fw
