#include "framework/type_info_cache.h"

#include <new>
#include <vector>

#include "framework/module.h"
#include "win/com_ptr.h"

namespace talvex::fw {
namespace {

struct CachedTypeInfo {
  GUID guid;
  ITypeInfo* info;
};

std::vector<CachedTypeInfo>* g_cache = nullptr;

void ReleaseCache(void*) {
  if (!g_cache) return;
  for (auto& entry : *g_cache) entry.info->Release();
  delete g_cache;
  g_cache = nullptr;
}

}  // namespace

HRESULT GetCachedTypeInfo(REFGUID guid, LCID lcid, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  Module& module = Module::Get();
  win::ScopedLock lock(module.type_info_lock());
  if (g_cache) {
    for (auto& entry : *g_cache) {
      if (::IsEqualGUID(entry.guid, guid)) {
        entry.info->AddRef();
        *out = entry.info;
        return S_OK;
      }
    }
  }
  win::com_ptr<ITypeLib> library;
  HRESULT hr = ::LoadRegTypeLib(module.libid(), 1, 0, lcid, library.put());
  if (FAILED(hr)) return hr;
  win::com_ptr<ITypeInfo> info;
  hr = library->GetTypeInfoOfGuid(guid, info.put());
  if (FAILED(hr)) return hr;
  try {
    if (!g_cache) {
      g_cache = new std::vector<CachedTypeInfo>();
      if (!module.AddTermFunc(&ReleaseCache, nullptr)) {
        delete g_cache;
        g_cache = nullptr;
        return E_OUTOFMEMORY;
      }
    }
    g_cache->push_back({guid, info.get()});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  info->AddRef();  // the cache's reference
  *out = info.release();
  return S_OK;
}

}  // namespace talvex::fw
