#include "bridge/host/session.h"

#include <vector>

#include "bridge/host/request_id.h"
#include "policy/checks.h"

namespace talvex::bridge {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  return utf8;
}

Json Reply(const Json& id, HRESULT hr, const char* error = nullptr) {
  Json reply = Json::Object();
  reply.Set("type", Json::String("reply")).Set("id", id).Set("hr", Json::Number(static_cast<double>(hr)));
  if (error) reply.Set("error", Json::String(error));
  return reply;
}

// Automation reports a method's failure as an exception whose code is the method's result.
HRESULT InvokeByName(IDispatch& object, const char* name, std::vector<VARIANT>& args) {
  const std::wstring wide = Wide(name);
  LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
  DISPID id = 0;
  HRESULT hr = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  EXCEPINFO exception = {};
  VARIANT result;
  ::VariantInit(&result);
  hr = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception, nullptr);
  ::VariantClear(&result);
  if (hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    hr = exception.scode ? exception.scode : E_FAIL;
  }
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  return hr;
}

}  // namespace

Session::Session(policy::SitePolicy policy, Sender send, Preparer prepare)
    : policy_(std::move(policy)), send_(std::move(send)), prepare_(std::move(prepare)) {}

Session::~Session() {
  for (auto& held : objects_)
    if (held.second.site) held.second.site->Unembed();
  objects_.clear();
}

Json UnsendableReply(const Json& reply) {
  const Json& id = reply["id"];
  return Reply(id.is_number() ? id : Json(), E_INVALIDARG, "reply too large");
}

void Session::Handle(const std::string& frame) {
  Json request;
  if (!Json::Parse(frame, request) || request.kind() != Json::Kind::kObject) {
    send_(Reply(ScanRequestId(frame), E_INVALIDARG, "not a JSON object"));
    return;
  }
  const std::string& type = request["type"].text();
  if (type == "hello") {
    send_(Hello(request));
  } else if (type == "sites") {
    send_(Sites());
  } else if (type == "call") {
    send_(Call(request));
  } else {
    send_(Reply(request["id"], E_INVALIDARG, "unknown request type"));
  }
}

void Session::RefuseOversize(const Json& id) { send_(Reply(id, E_INVALIDARG, "request too large")); }

// The page's origin as the browser reported it to the extension; once per session.
Json Session::Hello(const Json& request) {
  Json reply = Json::Object();
  reply.Set("type", Json::String("hello"));
  const Json& origin = request["origin"];
  if (!page_origin_.empty() || !origin.is_string()) return reply.Set("allowed", Json::Bool(false));
  // No policy means no page: an installed extension must not open local files to the whole web.
  const std::wstring wide = Wide(origin.text());
  const bool allowed = policy_.is_set() && policy_.AllowsUrl(wide.c_str());
  if (allowed) page_origin_ = wide;
  else refused_origin_ = wide;
  return reply.Set("allowed", Json::Bool(allowed));
}

// The origins the content script is injected on.
Json Session::Sites() const {
  Json list = Json::Array();
  for (const std::wstring& site : policy_.entries()) list.Push(Json::String(Utf8(site)));
  Json reply = Json::Object();
  return reply.Set("type", Json::String("sites")).Set("sites", list);
}

HRESULT Session::ObjectFor(const ClassEntry& entry, IDispatch*& out) {
  auto found = objects_.find(&entry);
  if (found != objects_.end()) {
    out = found->second.object.get();
    return S_OK;
  }
  HRESULT hr = prepare_ ? prepare_() : S_OK;
  if (FAILED(hr)) return hr;
  Held held;
  CLSID clsid;
  hr = ::CLSIDFromProgID(entry.progid, &clsid);
  if (FAILED(hr)) return hr;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, held.object.put_void());
  if (FAILED(hr)) return hr;
  if (entry.is_control) {
    if (!window_) window_.reset(new ControlWindow());
    hr = ControlSite::Embed(held.object.get(), entry, page_origin_ + L"/", window_->get(),
                            [this](const ClassEntry& source, const char* name) { SendEvent(source, name); },
                            held.site);
    if (FAILED(hr)) return hr;
  }
  out = held.object.get();
  objects_[&entry] = std::move(held);
  return S_OK;
}

Json Session::Call(const Json& request) {
  const Json& id = request["id"];
  if (!id.is_number()) return Reply(id, E_INVALIDARG, "no request id");
  if (page_origin_.empty()) {
    policy::PageUrlAllowed(policy_, refused_origin_.c_str());  // the log line a refused page writes
    return Reply(id, E_ACCESSDENIED, "page origin not allowed");
  }
  const ClassEntry* entry = FindClass(request["class"].text());
  if (!entry) return Reply(id, DISP_E_UNKNOWNNAME, "unknown class");
  const MethodEntry* method = FindMethod(*entry, request["method"].text());
  if (!method) return Reply(id, DISP_E_UNKNOWNNAME, "unknown method");
  const Json& args = request["args"];
  if (args.kind() != Json::Kind::kArray || args.items().size() != method->arg_count)
    return Reply(id, DISP_E_BADPARAMCOUNT, "wrong argument count");

  // Automation passes arguments last first.
  std::vector<VARIANT> variants(method->arg_count);
  struct Clear {
    std::vector<VARIANT>& v;
    ~Clear() {
      for (VARIANT& each : v) ::VariantClear(&each);
    }
  } clear{variants};
  for (size_t i = 0; i < method->arg_count; ++i) {
    const Json& arg = args.items()[i];
    VARIANT& slot = variants[method->arg_count - 1 - i];
    ::VariantInit(&slot);
    if (method->args[i] == Arg::kNumber) {
      if (!arg.is_number() || arg.number() < -2147483648.0 || arg.number() > 2147483647.0)
        return Reply(id, DISP_E_TYPEMISMATCH, "argument is not a 32-bit number");
      slot.vt = VT_I4;
      slot.lVal = static_cast<LONG>(arg.number());
      continue;
    }
    if (!arg.is_string()) return Reply(id, DISP_E_TYPEMISMATCH, "argument is not text");
    const std::wstring text = Wide(arg.text());
    if (method->args[i] == Arg::kServerUrl && !policy::ServerUrlAllowed(policy_, text.c_str()))
      return Reply(id, E_ACCESSDENIED, "server origin not allowed");
    slot.vt = VT_BSTR;
    slot.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!slot.bstrVal) return Reply(id, E_OUTOFMEMORY, "out of memory");
  }
  IDispatch* object = nullptr;
  HRESULT hr = ObjectFor(*entry, object);
  if (FAILED(hr)) return Reply(id, hr, "the class could not be made");
  return Reply(id, InvokeByName(*object, method->name, variants));
}

void Session::SendEvent(const ClassEntry& entry, const char* name) {
  Json event = Json::Object();
  send_(event.Set("type", Json::String("event")).Set("class", Json::String(entry.name)).Set("name", Json::String(name)));
}

}  // namespace talvex::bridge
