#pragma once
// What the harness tells the test programs through their environment.
#include <string>

namespace talvex::test {

std::string EnvOr(const char* name, const char* fallback);
// "url" or "sheet": the variant registered in this test's prefix.
std::string Variant();
bool IsSpreadsheetVariant();
// http://127.0.0.1:<port><path> of the fixture web server.
std::string FixtureUrl(const std::string& path);
// The same server under the name "localhost": another origin, for the site policy's tests.
std::string OtherOriginUrl(const std::string& path);
std::wstring Widen(const std::string& text);
// A name no other test uses, for fixture paths and files.
std::string UniqueName(const char* stem);

}  // namespace talvex::test
