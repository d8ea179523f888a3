#pragma once
// One page's session: the origin the browser reported for it, the objects it made and the calls it
// may make. Runs on the host's one STA thread.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bridge/host/control_host.h"
#include "bridge/host/json.h"
#include "bridge/host/method_table.h"
#include "policy/site_policy.h"
#include "win/com_ptr.h"

namespace talvex::bridge {

class Session {
 public:
  using Sender = std::function<void(const Json& message)>;
  // Readies the thread for objects (OLE, the apartment's windows) before the first is made.
  using Preparer = std::function<HRESULT()>;

  Session(policy::SitePolicy policy, Sender send, Preparer prepare = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One request frame; every request gets exactly one reply, with its id as far as the frame
  // tells one.
  void Handle(const std::string& frame);
  // A request over the size limit, dropped unread but for its id.
  void RefuseOversize(const Json& id);

 private:
  struct Held {
    win::com_ptr<IDispatch> object;
    win::com_ptr<ControlSite> site;  // for a control
  };

  Json Hello(const Json& request);
  Json Sites() const;
  Json Call(const Json& request);
  HRESULT ObjectFor(const ClassEntry& entry, IDispatch*& out);
  void SendEvent(const ClassEntry& entry, const char* name);

  policy::SitePolicy policy_;
  Sender send_;
  Preparer prepare_;
  std::wstring page_origin_;     // empty until the browser named an allowed origin
  std::wstring refused_origin_;  // the origin the browser named when it was not allowed
  std::unique_ptr<ControlWindow> window_;
  std::map<const ClassEntry*, Held> objects_;  // one of each class, made at its first call
};

// A reply too large for the browser, in a form that always fits: an error with the request's id.
Json UnsendableReply(const Json& reply);

}  // namespace talvex::bridge
