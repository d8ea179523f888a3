#include "transfer/transfer_routines.h"

#include "transfer/byte_array_files.h"
#include "transfer/http_exchange.h"
#include "win/automation.h"

namespace talvex::transfer {
namespace {

// OpenDataFile or SetDataInfo: makes the request body from a file name or a text.
using BodyMaker = bool (*)(const char*, VARIANT*) noexcept;

bool PostToUrl(const policy::ServerGate& gate, const char* url, BodyMaker make_body, const char* source,
               const char* response_file) noexcept {
  try {
    win::ScopedVariant body;
    if (!make_body(source, body.get())) return false;  // nothing sent
    win::ScopedVariant response;
    if (XMLHttpRequest(gate, "POST", url, *body.get(), response.get()) != 0) return false;
    return SaveDataFile(response_file, *response.get());
  } catch (...) {
    return false;
  }
}

}  // namespace

bool GetUrlToFile(const policy::ServerGate& gate, const char* url, const char* local_file) noexcept {
  try {
    win::ScopedVariant response;
    if (XMLHttpRequest(gate, "GET", url, NoRequestBody(), response.get()) != 0) return false;
    return SaveDataFile(local_file, *response.get());
  } catch (...) {
    return false;
  }
}

bool PostFileToUrl(const policy::ServerGate& gate, const char* url, const char* local_file,
                   const char* response_file) noexcept {
  return PostToUrl(gate, url, &OpenDataFile, local_file, response_file);
}

bool PostTextToUrl(const policy::ServerGate& gate, const char* url, const char* text,
                   const char* response_file) noexcept {
  return PostToUrl(gate, url, &SetDataInfo, text, response_file);
}

}  // namespace talvex::transfer
