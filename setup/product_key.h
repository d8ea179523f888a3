#pragma once
// Where the installed template version is recorded: the product key, which the document control
// shares for a value of its own.

namespace talvex::setup {

const char kProductKey[] = "Software\\Brastel\\Corvina";
const char kRecordedVersionValue[] = "Templates";

}  // namespace talvex::setup
