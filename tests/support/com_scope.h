#pragma once
// COM for a test thread, and objects created by ProgID as a late-bound caller would.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace talvex::test {

class ComScope {
 public:
  explicit ComScope(bool ole = false) : ole_(ole) { hr_ = ole ? ::OleInitialize(nullptr) : ::CoInitialize(nullptr); }
  ~ComScope() {
    if (SUCCEEDED(hr_)) ole_ ? ::OleUninitialize() : ::CoUninitialize();
  }
  HRESULT result() const { return hr_; }

 private:
  bool ole_;
  HRESULT hr_;
};

HRESULT CreateByProgId(const wchar_t* progid, REFIID iid, void** out);

// Calls a method by name through IDispatch with BSTR/long arguments given as VARIANTs, in order.
// Answers the method's own result, also when automation reports it as an exception.
HRESULT InvokeByName(IDispatch* object, const wchar_t* name, VARIANT* args, UINT count, VARIANT* result = nullptr);
// The same with string arguments given as ANSI texts, as a page passes URLs and names.
HRESULT InvokeWithTexts(IDispatch* object, const wchar_t* name, const std::vector<std::string>& texts);

}  // namespace talvex::test
