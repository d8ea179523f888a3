#include "setup/setup_list.h"

#include <new>
#include <stdexcept>

#include "win/ansi_text.h"
#include "win/automation.h"

namespace talvex::setup {

const char kSetupListName[] = "documentTemplate.xml";

namespace {

// The parser answers S_FALSE with a null pointer for what is not there.
template <typename T>
void Require(HRESULT hr, const win::com_ptr<T>& result, const char* what) {
  if (hr != S_OK || !result) throw std::runtime_error(what);
}

void Require(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(what);
}

std::string AnsiFromBstr(BSTR text) { return win::AnsiText(text).c_str(); }

}  // namespace

std::string SetupEntry::TargetName() const {
  win::unique_bstr text;
  Require(element_->get_text(text.put()), "text");
  return AnsiFromBstr(text.get());
}

std::string SetupEntry::SourceName() const {
  win::unique_bstr name = win::MakeBstr(L"sourcefile");
  if (!name) throw std::bad_alloc();
  win::com_ptr<IXMLDOMAttribute> attribute;
  Require(element_->getAttributeNode(name.get(), attribute.put()), attribute, "sourcefile");
  win::ScopedVariant value;
  Require(attribute->get_value(value.get()), "sourcefile value");
  if (value.type() != VT_BSTR) Require(::VariantChangeType(value.get(), value.get(), 0, VT_BSTR), "sourcefile text");
  return AnsiFromBstr(value.get()->bstrVal);
}

SetupList::SetupList(const char* path) {
  CLSID clsid;
  Require(::CLSIDFromProgID(L"msxml2.domdocument", &clsid), "ProgID");
  Require(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, document_.put_void()),
          document_, "document object");
  // A synchronous load, so that the whole file is parsed before the first entry is read.
  Require(document_->put_async(VARIANT_FALSE), "async");

  win::ScopedVariant source;
  if (!source.SetText(win::WideFromAnsi(path).c_str())) throw std::bad_alloc();
  // The parser's own verdict is not consulted: a file it could not read has no root element.
  VARIANT_BOOL loaded = VARIANT_FALSE;
  document_->load(*source.get(), &loaded);

  Require(document_->get_documentElement(root_.put()), root_, "root element");
  win::com_ptr<IXMLDOMNodeList> children;
  Require(root_->get_childNodes(children.put()), children, "child nodes");
  Require(children->get_length(&size_), "length");
}

SetupEntry SetupList::NextEntry() {
  win::com_ptr<IXMLDOMNode> node;
  Require(current_ ? current_->get_nextSibling(node.put()) : root_->get_firstChild(node.put()), node, "entry");
  current_ = node;
  win::com_ptr<IXMLDOMElement> element;
  Require(node.query(IID_IXMLDOMElement, element), element, "entry element");
  return SetupEntry(std::move(element));
}

}  // namespace talvex::setup
