#include "bridge/host/method_table.h"

#include "talvex.h"

namespace talvex::bridge {
namespace {

constexpr Arg T = Arg::kText, N = Arg::kNumber, U = Arg::kServerUrl;

constexpr MethodEntry kFileMethods[] = {
    {"DownloadFile", {U, T}, 2},       {"UploadFile", {U, T, T}, 3},        {"UploadInfo", {U, T, T}, 3},
    {"PostMsg", {}, 0},                {"PrepareSealSign", {T, N, N, N}, 4}, {"SaveFileDialog", {U, T}, 2},
    {"StringToImage", {T, N, N, N}, 4}, {"PostCancelMsg", {}, 0},
};
// Each build answers one of the two second methods; the other is unknown to its type library.
constexpr MethodEntry kWordMethods[] = {
    {"OpenDocument", {U, U}, 2},
    {"OpenURLFile", {U, T}, 2},
    {"OpenExcel", {U, U}, 2},
};
constexpr MethodEntry kSetupMethods[] = {{"SetupQuorClient", {T}, 1}};
const char* const kWordEvents[] = {"ExcuteFinish", "ExcuteCancel"};

// The setup control's event interface has no methods: nothing to connect.
const ClassEntry kClasses[] = {
    {"QuorFileCtrl", L"Talvex.QuorFileCtrl", false, kFileMethods, sizeof(kFileMethods) / sizeof(kFileMethods[0]),
     nullptr, nullptr, 0},
    {"QuorWordCtrl", L"Talvex.QuorWordCtrl", true, kWordMethods, sizeof(kWordMethods) / sizeof(kWordMethods[0]),
     &DIID__IQuorWordCtrlEvents, kWordEvents, sizeof(kWordEvents) / sizeof(kWordEvents[0])},
    {"QuorSetupCtrl", L"Talvex.QuorSetupCtrl", true, kSetupMethods, 1, nullptr, nullptr, 0},
};

// As the type library and the registry compare names: without regard to ASCII case, whole.
bool SameName(const std::string& given, const char* name) {
  size_t i = 0;
  for (; i < given.size() && name[i]; ++i) {
    const char a = given[i] >= 'A' && given[i] <= 'Z' ? char(given[i] - 'A' + 'a') : given[i];
    const char b = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
    if (a != b) return false;
  }
  return i == given.size() && !name[i];
}

}  // namespace

const ClassEntry* FindClass(const std::string& name) {
  for (const ClassEntry& entry : kClasses)
    if (SameName(name, entry.name)) return &entry;
  return nullptr;
}

const MethodEntry* FindMethod(const ClassEntry& entry, const std::string& name) {
  for (size_t i = 0; i < entry.method_count; ++i)
    if (SameName(name, entry.methods[i].name)) return &entry.methods[i];
  return nullptr;
}

const char* EventName(const ClassEntry& entry, DISPID id) {
  return id >= 1 && static_cast<size_t>(id) <= entry.event_count ? entry.event_names[id - 1] : nullptr;
}

}  // namespace talvex::bridge
