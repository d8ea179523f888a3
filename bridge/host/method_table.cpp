#include "bridge/host/method_table.h"

#include <cstring>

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

constexpr ClassEntry kClasses[] = {
    {"QuorFileCtrl", L"Talvex.QuorFileCtrl", false, kFileMethods, sizeof(kFileMethods) / sizeof(kFileMethods[0])},
    {"QuorWordCtrl", L"Talvex.QuorWordCtrl", true, kWordMethods, sizeof(kWordMethods) / sizeof(kWordMethods[0])},
    {"QuorSetupCtrl", L"Talvex.QuorSetupCtrl", true, kSetupMethods, 1},
};

}  // namespace

const ClassEntry* FindClass(const char* name) {
  for (const ClassEntry& entry : kClasses)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

const MethodEntry* FindMethod(const ClassEntry& entry, const char* name) {
  for (size_t i = 0; i < entry.method_count; ++i)
    if (std::strcmp(entry.methods[i].name, name) == 0) return &entry.methods[i];
  return nullptr;
}

}  // namespace talvex::bridge
