#include "setup/setup_quor_client.h"

#include <string>

#include "setup/copy_templates.h"
#include "setup/is_need_setup.h"
#include "setup/path_join.h"
#include "setup/product_version.h"
#include "setup/setup_list.h"
#include "setup/system_folder.h"
#include "setup/template_folder.h"

namespace talvex::setup {

// The list's location is fixed; the argument plays no part.
HRESULT SetupQuorClient(BSTR) noexcept {
  try {
    char version[kVersionTextSize] = {};
    char templates_path[MAX_PATH] = {};
    char system_folder[MAX_PATH] = {};
    bool need = false;

    if (!GetProductVersion(version)) return E_UNEXPECTED;
    if (!GetTemplatesPath(templates_path)) return E_UNEXPECTED;
    if (!GetSystemPath(system_folder)) return S_OK;
    std::string list_path;
    // A list that cannot be named is a list that is not there.
    if (!JoinPath(system_folder, kSetupListName, list_path)) return E_UNEXPECTED;

    if (IsNeedSetup(version, list_path.c_str(), templates_path, need) && !need) return S_OK;
    return CopyTemplates(version, list_path.c_str(), templates_path) ? S_OK : E_UNEXPECTED;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace talvex::setup
