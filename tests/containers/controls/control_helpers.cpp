/*
 * Drives controls through COM and captures what they do in a form tests can compare. A sink
 * attached with Connect appends one record per Invoke to a journal it only references, so the
 * journal must outlive the sink, and Fired reduces that journal to DISPIDs in arrival order.
 * Surface gives GDI and the CPU the same pixel memory, so each direct read or write of that memory
 * is preceded by GdiFlush, which completes any batched drawing.
 */
#include "tests/containers/controls/control_helpers.h"

#include <cstring>

#include "talvex.h"
#include "tests/support/com_scope.h"

namespace talvex::test {

const wchar_t kWordCtrl[] = L"Talvex.QuorWordCtrl";
const wchar_t kSetupCtrl[] = L"Talvex.QuorSetupCtrl";

win::com_ptr<IUnknown> CreateControl(const wchar_t* progid) {
  win::com_ptr<IUnknown> control;
  CreateByProgId(progid, IID_IUnknown, control.put_void());
  return control;
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDispatch) ||
      ::IsEqualIID(iid, DIID__IQuorWordCtrlEvents)) {
    *out = static_cast<IDispatch*>(this);
    // The count is only there to be inspected through refs(): Release never deletes, so the sink
    // can live on the stack and its owner decides its lifetime.
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* arg_error) {
  // The record is taken before the result is written, so result_type shows what the caller passed
  // in. A count of 99 stands for null params and VT_ILLEGAL for a null result, which keeps both
  // distinct from a real zero or VT_EMPTY.
  journal_.push_back({name_, id, lcid, flags, params ? params->cArgs : 99u, params ? params->cNamedArgs : 99u,
                      result != nullptr, result ? result->vt : VARTYPE(VT_ILLEGAL), exception != nullptr,
                      arg_error != nullptr});
  if (result) {
    // A value for the firing side to clear.
    result->vt = VT_I4;
    result->lVal = 42;
  }
  return answer_;
}

DWORD Connect(IUnknown* control, REFIID iid, IUnknown* sink) {
  auto container = Query<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
  if (!container) return 0;
  win::com_ptr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(iid, point.put()))) return 0;
  // Zero doubles as the failure value, so callers can test the returned cookie alone.
  DWORD cookie = 0;
  if (FAILED(point->Advise(sink, &cookie))) return 0;
  return cookie;
}

void Disconnect(IUnknown* control, REFIID iid, DWORD cookie) {
  auto container = Query<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
  win::com_ptr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(iid, point.put()))) point->Unadvise(cookie);
}

std::vector<DISPID> Fired(const std::vector<EventCall>& journal, const std::string& sink) {
  std::vector<DISPID> ids;
  for (const EventCall& call : journal) {
    if (sink.empty() || call.sink == sink) ids.push_back(call.id);
  }
  return ids;
}

win::unique_hwnd CreateHostWindow(int x, int y, int width, int height) {
  win::unique_hwnd window(::CreateWindowExW(0, L"STATIC", L"container", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                            width, height, nullptr, nullptr, nullptr, nullptr));
  if (window) ::UpdateWindow(window.get());
  return window;
}

void Pump(DWORD ms, const std::function<bool()>& done) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Checked only once the queue is empty, so even a wait of 0 ms dispatches what is already
    // pending. With an empty queue the wait below lasts at most about 10 ms, so a condition that
    // changes without a message is still noticed.
    if (done && done()) return;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms
    // elapsed.
    if (::GetTickCount() - start >= ms) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

Surface::Surface(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, and 32-bit rows need no padding, which is
  // why y * width_ + x finds a pixel.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc_.reset(::CreateCompatibleDC(nullptr));
  bitmap_.reset(::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
  previous_ = ::SelectObject(dc_.get(), bitmap_.get());
  Fill(fill);
}

Surface::~Surface() {
  // A bitmap can't be deleted while selected into a DC, so the old one goes back before the
  // members release their handles.
  if (previous_) ::SelectObject(dc_.get(), previous_);
}

void Surface::Fill(COLORREF colour) {
  ::GdiFlush();
  DWORD* pixels = static_cast<DWORD*>(bits_);
  // COLORREF keeps red in the low byte while the bitmap keeps blue there, so RGB(255, 0, 0),
  // 0x0000FF, is stored as 0xFF0000. Pixel reverses the swap.
  const DWORD value = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int i = 0; i < width_ * height_; ++i) pixels[i] = value;
}

COLORREF Surface::Pixel(int x, int y) const {
  ::GdiFlush();
  const DWORD value = static_cast<const DWORD*>(bits_)[y * width_ + x];
  return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

bool IsDarkColour(COLORREF colour) { return GetRValue(colour) < 96 && GetGValue(colour) < 96 && GetBValue(colour) < 96; }

bool DarkAt(HDC dc, int x, int y) { return IsDarkColour(::GetPixel(dc, x, y)); }

bool Surface::IsDark(int x, int y) const { return IsDarkColour(Pixel(x, y)); }

RECT Surface::DarkBox(const RECT& area) const {
  // Starts inside out so that the first dark pixel sets all four edges. Right and bottom are
  // exclusive: a single dark pixel at (5, 7) gives {5, 7, 6, 8}.
  RECT box = {area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!IsDark(x, y)) continue;
      if (x < box.left) box.left = x;
      if (y < box.top) box.top = y;
      if (x + 1 > box.right) box.right = x + 1;
      if (y + 1 > box.bottom) box.bottom = y + 1;
    }
  }
  if (box.left >= box.right) return RECT{0, 0, 0, 0};
  return box;
}

bool Surface::SameAs(const Surface& other) const {
  ::GdiFlush();
  // Sizes are compared first, so memcmp never runs past the smaller bitmap. It compares all four
  // bytes of a pixel, including the one Pixel ignores.
  return width_ == other.width_ && height_ == other.height_ &&
         std::memcmp(bits_, other.bits_, static_cast<size_t>(width_) * height_ * 4) == 0;
}

void DrawReference(HDC dc, const RECT& bounds, const char* caption) {
  ::Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  ::SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  ::TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, caption,
             static_cast<int>(std::strlen(caption)));
}

}  // namespace talvex::test
