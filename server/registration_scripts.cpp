#include "server/registration_scripts.h"

namespace talvex::server {
namespace {

#define TALVEX_LIBID "{CFDA03D8-EBEF-4AC3-B9D3-8B005BE63C58}"

// The rows every class writes: its two ProgIDs and its class key.
#define TALVEX_CLASS_ROWS(NAME, CLSID)                                                       \
  {"Talvex." NAME ".1", nullptr, NAME " Class", KeyRule::kPlain},                           \
  {"Talvex." NAME ".1\\CLSID", nullptr, CLSID, KeyRule::kPlain},                            \
  {"Talvex." NAME, nullptr, NAME " Class", KeyRule::kPlain},                                \
  {"Talvex." NAME "\\CLSID", nullptr, CLSID, KeyRule::kPlain},                              \
  {"Talvex." NAME "\\CurVer", nullptr, "Talvex." NAME ".1", KeyRule::kPlain},               \
  {"CLSID", nullptr, nullptr, KeyRule::kNeverRemove},                                       \
  {"CLSID\\" CLSID, nullptr, NAME " Class", KeyRule::kRemoveFirst},                         \
  {"CLSID\\" CLSID "\\ProgID", nullptr, "Talvex." NAME ".1", KeyRule::kPlain},              \
  {"CLSID\\" CLSID "\\VersionIndependentProgID", nullptr, "Talvex." NAME, KeyRule::kPlain}, \
  {"CLSID\\" CLSID "\\Programmable", nullptr, nullptr, KeyRule::kRemoveFirst},              \
  {"CLSID\\" CLSID "\\InprocServer32", nullptr, "%MODULE%", KeyRule::kPlain},               \
  {"CLSID\\" CLSID "\\InprocServer32", "ThreadingModel", "Apartment", KeyRule::kPlain}

// What a control adds: 131473 = 0x20191, set client site first, activate when visible,
// inside-out, cannot link inside, recompose on resize.
#define TALVEX_CONTROL_ROWS(CLSID, BITMAP)                                                     \
  {"CLSID\\" CLSID "\\Control", nullptr, nullptr, KeyRule::kRemoveFirst},                     \
  {"CLSID\\" CLSID "\\Insertable", nullptr, nullptr, KeyRule::kRemoveFirst},                  \
  {"CLSID\\" CLSID "\\ToolboxBitmap32", nullptr, "%MODULE%, " BITMAP, KeyRule::kRemoveFirst}, \
  {"CLSID\\" CLSID "\\MiscStatus", nullptr, "0", KeyRule::kPlain},                            \
  {"CLSID\\" CLSID "\\MiscStatus\\1", nullptr, "131473", KeyRule::kPlain}

#define TALVEX_CLASS_TAIL(CLSID) {"CLSID\\" CLSID "\\TypeLib", nullptr, TALVEX_LIBID, KeyRule::kPlain}

#define TALVEX_FILE_CTRL_CLSID "{F7710AF1-DBFB-4D12-AACC-BF8FA9AC7E32}"
#define TALVEX_WORD_CTRL_CLSID "{784BDAB5-7E97-47E0-8DFC-29D263C78499}"
#define TALVEX_SETUP_CTRL_CLSID "{9CC6DE62-95C7-45D1-925B-E38D5E5D8F60}"

const RegistryEntry kFileCtrlEntries[] = {
    TALVEX_CLASS_ROWS("QuorFileCtrl", TALVEX_FILE_CTRL_CLSID),
    TALVEX_CLASS_TAIL(TALVEX_FILE_CTRL_CLSID),
};

const RegistryEntry kWordCtrlEntries[] = {
    TALVEX_CLASS_ROWS("QuorWordCtrl", TALVEX_WORD_CTRL_CLSID),
    TALVEX_CONTROL_ROWS(TALVEX_WORD_CTRL_CLSID, "102"),
    TALVEX_CLASS_TAIL(TALVEX_WORD_CTRL_CLSID),
    {"CLSID\\" TALVEX_WORD_CTRL_CLSID "\\Version", nullptr, "1.0", KeyRule::kPlain},
};

const RegistryEntry kSetupCtrlEntries[] = {
    TALVEX_CLASS_ROWS("QuorSetupCtrl", TALVEX_SETUP_CTRL_CLSID),
    TALVEX_CONTROL_ROWS(TALVEX_SETUP_CTRL_CLSID, "104"),
    TALVEX_CLASS_TAIL(TALVEX_SETUP_CTRL_CLSID),
    {"CLSID\\" TALVEX_SETUP_CTRL_CLSID "\\Version", nullptr, "1.0", KeyRule::kPlain},
};

}  // namespace

const RegistrationScript kQuorFileCtrlScript = {kFileCtrlEntries, sizeof(kFileCtrlEntries) / sizeof(kFileCtrlEntries[0])};
const RegistrationScript kQuorWordCtrlScript = {kWordCtrlEntries, sizeof(kWordCtrlEntries) / sizeof(kWordCtrlEntries[0])};
const RegistrationScript kQuorSetupCtrlScript = {kSetupCtrlEntries,
                                                 sizeof(kSetupCtrlEntries) / sizeof(kSetupCtrlEntries[0])};

}  // namespace talvex::server
