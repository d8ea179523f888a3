#pragma once
// The setup-list file "documentTemplate.xml", read through the platform's XML document object.
// Each child of the root element is one entry: its text names the target in the template folder,
// its attribute "sourcefile" the source in the system folder.
#include <windows.h>
#include <msxml2.h>

#include <string>
#include <utility>

#include "win/com_ptr.h"

namespace talvex::setup {

// The list file's name in the system folder.
extern const char kSetupListName[];

class SetupEntry {
 public:
  explicit SetupEntry(win::com_ptr<IXMLDOMElement> element) noexcept : element_(std::move(element)) {}

  // The element's text content, trimmed by the parser, in the ANSI code page.
  std::string TargetName() const;
  // The value of "sourcefile" in the ANSI code page; throws when the entry has none.
  std::string SourceName() const;

 private:
  win::com_ptr<IXMLDOMElement> element_;
};

class SetupList {
 public:
  // Creates the document object by ProgID and parses the whole file. Throws when the object cannot
  // be created or the document has no root element (a missing or malformed file).
  explicit SetupList(const char* path);

  // The root's child nodes, counted once here.
  long size() const noexcept { return size_; }
  // The next of the root's children, the first on the first call: walked sibling by sibling, so
  // that each step costs the same however long the list is (the node list's item(i) walks from
  // the start). Throws when the child is not an element (a comment, processing instruction or
  // text) or when the list has no more children.
  SetupEntry NextEntry();

 private:
  win::com_ptr<IXMLDOMDocument> document_;
  win::com_ptr<IXMLDOMElement> root_;
  win::com_ptr<IXMLDOMNode> current_;
  long size_ = 0;
};

}  // namespace talvex::setup
