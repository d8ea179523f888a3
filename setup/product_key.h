#pragma once
// Where the installed template version is recorded: under the product key, which the document
// control shares for a value of its own.
#include "server/product_key.h"

namespace talvex::setup {

using talvex::kProductKey;
const char kRecordedVersionValue[] = "Templates";

}  // namespace talvex::setup
