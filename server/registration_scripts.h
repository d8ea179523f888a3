#pragma once
#include "server/registration.h"

namespace talvex::server {

extern const RegistrationScript kQuorFileCtrlScript;
extern const RegistrationScript kQuorWordCtrlScript;
extern const RegistrationScript kQuorSetupCtrlScript;

}  // namespace talvex::server
