#pragma once
// The one place that knows all three classes: identifier, creation routine, registration.
#include <windows.h>

#include "framework/class_factory.h"
#include "server/registration.h"

namespace talvex::server {

struct ClassEntry {
  const CLSID* clsid;
  fw::CreatorFunc create;
  const RegistrationScript* script;
  fw::ClassFactory* factory;  // created on first request, kept until unload
};

ClassEntry* ClassTableBegin() noexcept;
ClassEntry* ClassTableEnd() noexcept;

// Every class's keys and the type library, for the machine or (under a redirected
// HKEY_CLASSES_ROOT) for the current user.
HRESULT RegisterClasses(HINSTANCE instance, TypeLibraryScope scope) noexcept;
void UnregisterClasses(HINSTANCE instance, TypeLibraryScope scope) noexcept;

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;
void ReleaseClassObjects() noexcept;

}  // namespace talvex::server
