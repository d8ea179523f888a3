#pragma once
// Where the word processor is: the program the system registered for "winword.exe".
#include <string>

namespace talvex::document {

// The full path of the word processor: its App Paths registration (the user's, then the
// machine's), or else the first absolute folder of the search path that holds "winword.exe".
// The caller's current folder is never searched, so a program planted there is never started.
// Empty when neither names one.
std::string WordProcessorPath();

}  // namespace talvex::document
