#pragma once
// What the control tests share: controls made by ProgID, C++ event sinks that record what they are
// called with, a host window, a message pump and a drawing surface whose pixels can be read.
#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::test {

extern const wchar_t kWordCtrl[];
extern const wchar_t kSetupCtrl[];

win::com_ptr<IUnknown> CreateControl(const wchar_t* progid);

template <typename T>
win::com_ptr<T> Query(IUnknown* object, REFIID iid) {
  win::com_ptr<T> out;
  if (object) object->QueryInterface(iid, out.put_void());
  return out;
}

struct EventCall {
  std::string sink;
  DISPID id;
  LCID lcid;
  WORD flags;
  UINT args;
  UINT named_args;
  bool has_result;
  VARTYPE result_type;  // on entry: the firing side clears it first
  bool has_exception_info;
  bool has_arg_error;
};

// An event sink for _IQuorWordCtrlEvents answering `answer` from every call.
class EventSink final : public IDispatch {
 public:
  EventSink(std::string name, std::vector<EventCall>& journal, HRESULT answer = S_OK)
      : name_(std::move(name)), journal_(journal), answer_(answer) {}
  ULONG refs() const { return refs_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* arg_error) override;

 private:
  std::string name_;
  std::vector<EventCall>& journal_;
  HRESULT answer_;
  ULONG refs_ = 1;
};

// Advises `sink` on the connection point `iid` of `control`; 0 when that fails.
DWORD Connect(IUnknown* control, REFIID iid, IUnknown* sink);
void Disconnect(IUnknown* control, REFIID iid, DWORD cookie);

// The DISPIDs the journal saw, in order, for one sink or (empty name) for all.
std::vector<DISPID> Fired(const std::vector<EventCall>& journal, const std::string& sink = "");

// A visible top-level window to host controls; `x`, `y` on the screen.
win::unique_hwnd CreateHostWindow(int x = 0, int y = 0, int width = 400, int height = 300);

// Dispatches this thread's messages for `ms` milliseconds, or until `done` answers true.
void Pump(DWORD ms, const std::function<bool()>& done = nullptr);

// Whether a pixel of a DC is drawn dark (the default pen and text colour are black).
bool IsDarkColour(COLORREF colour);
bool DarkAt(HDC dc, int x, int y);

// A 32-bit top-down bitmap in a memory DC, filled with one colour.
class Surface {
 public:
  Surface(int width, int height, COLORREF fill);
  HDC dc() const { return dc_.get(); }
  COLORREF Pixel(int x, int y) const;
  bool IsDark(int x, int y) const;
  void Fill(COLORREF colour);
  // The bounding box of the pixels inside `area` that are dark; empty when there are none.
  RECT DarkBox(const RECT& area) const;
  bool SameAs(const Surface& other) const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  win::unique_mem_hdc dc_;
  win::unique_hbitmap bitmap_;
  void* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;

 public:
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

// What the controls should draw, made with the platform's calls on a fresh surface of the same kind.
void DrawReference(HDC dc, const RECT& bounds, const char* caption);

}  // namespace talvex::test
