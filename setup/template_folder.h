#pragma once
// The word processor's user template folder, from the office suite's per-user settings.
#include <windows.h>

namespace talvex::setup {

// Tries the settings of Office 9.0, 10.0, 11.0 and 12.0 in that order; the first that yields a
// folder wins.
bool GetTemplatesPath(char (&path)[MAX_PATH]) noexcept;

// One version's settings: "UserTemplates" as stored, in short form; else, when "Templates" is
// present, the application-data folder followed by "Microsoft\Templates".
bool GetTemplatesPathOfVersion(char (&path)[MAX_PATH], int version) noexcept;

}  // namespace talvex::setup
