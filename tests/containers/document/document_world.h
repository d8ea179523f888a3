#pragma once
// What the document round trip needs around the control: the stand-in word processor made
// findable the way the shell finds applications, its instructions, and the server files.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/standin.h"

namespace talvex::test {

class DocumentWorld {
 public:
  DocumentWorld();
  ~DocumentWorld();
  DocumentWorld(const DocumentWorld&) = delete;
  DocumentWorld& operator=(const DocumentWorld&) = delete;

  // The URL-file build finds "winword.exe" through App Paths (HKLM; Wine ignores HKCU): the
  // stand-in's path, or `registered` as written.
  void InstallWordProcessor();
  void RegisterWordProcessorAs(const std::string& registered);
  void RemoveWordProcessor();
  // The spreadsheet build opens ".doc" and ".xls" through their associations (HKCR only).
  void AssociateDocumentTypes();

  // What the stand-in does once started: "finish", "cancel" or "none"; uploads to `upload_url`.
  void Instruct(const std::string& signal, const std::string& upload_url = std::string());
  // The stand-in's record: each start's command line, then its calls, then "show <n>", then "done".
  std::vector<std::string> StandInRecord() const;
  // The show command each finished start was given.
  std::vector<int> StandInShowCommands() const { return standin_process_.ShowCommands(); }
  // Waits (pumping messages) until the stand-in has written "done" `starts` times.
  bool WaitForStandIn(size_t starts, DWORD timeout_ms) const;

  // Serves a document and a property file; the URLs carry a query, as pages pass them.
  void ServeDocument(const std::string& document, const std::string& property);
  std::string document_url() const;
  std::string property_url() const;
  std::string document_name() const { return document_name_; }
  std::string property_name() const { return property_name_; }
  const std::string& document_bytes() const { return document_; }

  std::string standin_path() const { return standin_; }

 private:
  StandIn standin_process_;
  std::string standin_;
  std::string document_name_;
  std::string property_name_;
  std::string document_;
  bool associated_ = false;
};

// "ActiveXWindow" as stored, or -1 when it cannot be read as four bytes.
long long ReadActiveXWindow();
void WriteActiveXWindow(DWORD value);
void DeleteActiveXWindow();

// The stem of a download path "<...>&time=<stem>", or "" when the path has none.
std::string StemOf(const std::string& path);

}  // namespace talvex::test
