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
#include "policy/site_policy.h"
#include "win/com_ptr.h"

namespace talvex::bridge {

class Session {
 public:
  using Sender = std::function<void(const Json& message)>;

  Session(policy::SitePolicy policy, Sender send);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One request frame; every request with an id gets exactly one reply.
  void Handle(const std::string& frame);
  // A request over the size limit, already dropped unread.
  void RefuseOversize();

 private:
  Json Hello(const Json& request);
  Json Sites() const;
  Json Call(const Json& request);
  HRESULT ObjectFor(const struct ClassEntry& entry, win::com_ptr<IDispatch>& out);
  void SendEvent(const char* name);

  policy::SitePolicy policy_;
  Sender send_;
  std::wstring page_origin_;  // empty until the browser named an allowed origin
  std::unique_ptr<ControlHost> host_;
  std::map<std::string, win::com_ptr<IDispatch>> objects_;
};

}  // namespace talvex::bridge
