// A container or script host that passes null where a pointer belongs: every method of every
// interface the controls answer refuses it with the interface's own answer and does not crash.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_objects.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

// What a call may need besides the control: a few valid arguments to pass beside the null one.
struct Arguments {
  // These three pointers are borrowed. The test body owns the objects and keeps them alive during
  // the call, so a case must not release them.
  IUnknown* control;
  // Serves as client site and also as the advise sink that IOleObject::Advise and
  // IDataObject::DAdvise are given. Its reference count is checked after each case.
  TestSite* site;
  PropertyNotifySink* notify;
};

// One call with a null argument. `call` names the method, with the null arguments in parentheses,
// and is printed on failure. `run` makes the call and returns its answer, which must equal
// `expected`. A case that also checks an out value returns E_UNEXPECTED when that value is wrong,
// so the comparison fails without a second kind of check in the table.
struct NullCase {
  const char* call;
  std::function<HRESULT(const Arguments&)> run;
  HRESULT expected;
};

// Queries the control for one interface. The pointer returned is a temporary in
// `Get<T>(...)->Method(...)` and lives until the end of that statement, so the reference is held
// during the call and given back right after it. The check is an EXPECT because an ASSERT returns
// without a value, which does not compile in a function that returns something.
template <typename T>
com_ptr<T> Get(const Arguments& a, REFIID iid) {
  com_ptr<T> out = Query<T>(a.control, iid);
  EXPECT_TRUE(out) << "the control answers the interface";
  return out;
}

// The control's dual interface, as IDispatch.
com_ptr<IDispatch> Dispatch(const Arguments& a) { return Get<IDispatch>(a, IID_IDispatch); }

// Finds the connection point for IPropertyNotifySink, which both controls have, so that one table
// serves them both. The container is released when the statement ends, while the point goes on
// with its own reference.
com_ptr<IConnectionPoint> PropertyPoint(const Arguments& a) {
  com_ptr<IConnectionPoint> point;
  Get<IConnectionPointContainer>(a, IID_IConnectionPointContainer)->FindConnectionPoint(IID_IPropertyNotifySink,
                                                                                        point.put());
  return point;
}

// A complete, well-formed format to pass beside a null argument: the whole content as a metafile
// picture, with the medium that belongs to that clipboard format. With it, a refusal can be put
// down to the null argument and not to the format.
FORMATETC PictureFormat() { return FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}; }

// The expected answer depends on the method, not on one common rule. E_POINTER and E_INVALIDARG
// are refusals of the null itself, E_NOTIMPL comes from methods the control does not offer at all,
// and S_OK stands where null has a meaning, such as taking the site away or ending an advise. A
// change of an answer in the control has to be matched here.
const NullCase kCases[] = {
    {"IUnknown::QueryInterface(out)",
     [](const Arguments& a) { return a.control->QueryInterface(IID_IOleObject, nullptr); }, E_POINTER},

    {"IDispatch::GetTypeInfoCount(count)", [](const Arguments& a) { return Dispatch(a)->GetTypeInfoCount(nullptr); },
     E_POINTER},
    {"IDispatch::GetTypeInfo(info)", [](const Arguments& a) { return Dispatch(a)->GetTypeInfo(0, 0, nullptr); },
     E_POINTER},
    {"IDispatch::GetIDsOfNames(names)",
     [](const Arguments& a) {
       // The id array is valid and the count is 1, so the missing name list is the only thing
       // wrong. The following case turns this around, with a valid name and no room for its id.
       DISPID id = 0;
       return Dispatch(a)->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id);
     },
     E_INVALIDARG},
    {"IDispatch::GetIDsOfNames(ids)",
     [](const Arguments& a) {
       // GetIDsOfNames takes pointers to writable strings, so the name is copied into an array; a
       // string literal could not be passed without a cast.
       wchar_t name[] = L"OpenDocument";
       LPOLESTR names[] = {name};
       return Dispatch(a)->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr);
     },
     E_INVALIDARG},
    {"IDispatch::Invoke(parameters)",
     [](const Arguments& a) {
       // Only the null parameter block is refused. The result, exception and argument error
       // pointers that follow are null as well, but Invoke lets a caller leave those out.
       return Dispatch(a)->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr);
     },
     E_INVALIDARG},

    {"IProvideClassInfo::GetClassInfo(info)",
     [](const Arguments& a) { return Get<IProvideClassInfo>(a, IID_IProvideClassInfo)->GetClassInfo(nullptr); },
     E_POINTER},
    {"IProvideClassInfo2::GetGUID(guid)",
     [](const Arguments& a) { return Get<IProvideClassInfo2>(a, IID_IProvideClassInfo2)->GetGUID(1, nullptr); },
     E_POINTER},
    {"IObjectSafety::GetInterfaceSafetyOptions(supported)",
     [](const Arguments& a) {
       // Asks about IID_IDispatch, which the control answers, so an unsupported interface cannot
       // be the reason for the refusal. Each of the two out values gets a case of its own, as a
       // check of only one would let the other through.
       DWORD enabled = 0;
       return Get<IObjectSafety>(a, IID_IObjectSafety)->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled);
     },
     E_POINTER},
    {"IObjectSafety::GetInterfaceSafetyOptions(enabled)",
     [](const Arguments& a) {
       DWORD supported = 0;
       return Get<IObjectSafety>(a, IID_IObjectSafety)->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr);
     },
     E_POINTER},

    {"IOleObject::SetClientSite(site), unsiting",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->SetClientSite(nullptr); }, S_OK},
    {"IOleObject::GetClientSite(site)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->GetClientSite(nullptr); }, E_POINTER},
    {"IOleObject::SetHostNames(names)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->SetHostNames(nullptr, nullptr); }, S_OK},
    {"IOleObject::SetMoniker(moniker)",
     [](const Arguments& a) {
       // Expects E_NOTIMPL and not E_POINTER: the method is not offered, so a null moniker makes
       // no difference to the caller.
       return Get<IOleObject>(a, IID_IOleObject)->SetMoniker(OLEWHICHMK_OBJREL, nullptr);
     },
     E_NOTIMPL},
    {"IOleObject::GetMoniker(moniker)",
     [](const Arguments& a) {
       return Get<IOleObject>(a, IID_IOleObject)->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJREL, nullptr);
     },
     E_POINTER},
    {"IOleObject::InitFromData(data)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->InitFromData(nullptr, TRUE, 0); },
     E_NOTIMPL},
    {"IOleObject::GetClipboardData(data)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->GetClipboardData(0, nullptr); }, E_POINTER},
    {"IOleObject::DoVerb(message, site, parent, position), unsited",
     [](const Arguments& a) {
       // A fresh control has no client site, and without one it cannot be activated in place. The
       // answer is about that missing site, not about the null arguments, as the next case shows
       // with the same arguments.
       return Get<IOleObject>(a, IID_IOleObject)->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr,
                                                         nullptr);
     },
     E_UNEXPECTED},
    {"IOleObject::DoVerb(message, site, parent, position), sited",
     [](const Arguments& a) {
       auto object = Get<IOleObject>(a, IID_IOleObject);
       // The site must be set before the verb. The arguments of DoVerb are the same as in the case
       // before, yet the answer changes from E_UNEXPECTED to S_OK, so message, active site, parent
       // and position are all optional. The control is left sited and the test loop takes the site
       // away again.
       object->SetClientSite(a.site);
       return object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
     },
     S_OK},
    {"IOleObject::EnumVerbs(verbs)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->EnumVerbs(nullptr); }, E_POINTER},
    {"IOleObject::GetUserClassID(clsid)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->GetUserClassID(nullptr); }, E_POINTER},
    {"IOleObject::GetUserType(type)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->GetUserType(USERCLASSTYPE_FULL, nullptr); },
     E_POINTER},
    {"IOleObject::SetExtent(size)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->SetExtent(DVASPECT_CONTENT, nullptr); },
     E_POINTER},
    {"IOleObject::GetExtent(size)",
     [](const Arguments& a) {
       return Get<IOleObject>(a, IID_IOleObject)->GetExtent(DWORD(DVASPECT_CONTENT), static_cast<SIZEL*>(nullptr));
     },
     E_POINTER},
    {"IOleObject::Advise(sink)",
     [](const Arguments& a) {
       // Starts at 1 so that a refusal must clear it. If the control answers E_INVALIDARG but
       // leaves the 1, the case returns E_UNEXPECTED and fails. A caller that ignores the answer
       // is then left with 0, which is not a valid connection.
       DWORD connection = 1;
       const HRESULT hr = Get<IOleObject>(a, IID_IOleObject)->Advise(nullptr, &connection);
       return connection == 0 ? hr : E_UNEXPECTED;
     },
     E_INVALIDARG},
    {"IOleObject::Advise(connection)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->Advise(a.site, nullptr); }, E_POINTER},
    {"IOleObject::EnumAdvise(advise)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->EnumAdvise(nullptr); }, E_POINTER},
    {"IOleObject::GetMiscStatus(status)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->GetMiscStatus(DVASPECT_CONTENT, nullptr); },
     E_POINTER},
    {"IOleObject::SetColorScheme(palette)",
     [](const Arguments& a) { return Get<IOleObject>(a, IID_IOleObject)->SetColorScheme(nullptr); }, E_NOTIMPL},

    {"IOleWindow::GetWindow(window)",
     [](const Arguments& a) { return Get<IOleWindow>(a, IID_IOleWindow)->GetWindow(nullptr); }, E_POINTER},
    {"IOleInPlaceObject::SetObjectRects(position)",
     [](const Arguments& a) {
       // Each of the two rectangles is left out in turn while the other is valid, so a check that
       // covers only one of them is noticed.
       const RECT clip = {0, 0, 10, 10};
       return Get<IOleInPlaceObject>(a, IID_IOleInPlaceObject)->SetObjectRects(nullptr, &clip);
     },
     E_POINTER},
    {"IOleInPlaceObject::SetObjectRects(clip)",
     [](const Arguments& a) {
       const RECT position = {0, 0, 10, 10};
       return Get<IOleInPlaceObject>(a, IID_IOleInPlaceObject)->SetObjectRects(&position, nullptr);
     },
     E_POINTER},
    {"IOleInPlaceObjectWindowless::OnWindowMessage(result)",
     [](const Arguments& a) {
       return Get<IOleInPlaceObjectWindowless>(a, IID_IOleInPlaceObjectWindowless)
           ->OnWindowMessage(0xA9, 0, 0, nullptr);
     },
     E_POINTER},
    {"IOleInPlaceObjectWindowless::GetDropTarget(target)",
     [](const Arguments& a) {
       return Get<IOleInPlaceObjectWindowless>(a, IID_IOleInPlaceObjectWindowless)->GetDropTarget(nullptr);
     },
     E_POINTER},
    {"IOleInPlaceActiveObject::GetWindow(window)",
     [](const Arguments& a) {
       // This interface has a GetWindow of its own, inherited from IOleWindow. It is reached
       // through a different interface than in the IOleWindow case, so it is tried separately.
       return Get<IOleInPlaceActiveObject>(a, IID_IOleInPlaceActiveObject)->GetWindow(nullptr);
     },
     E_POINTER},
    {"IOleInPlaceActiveObject::TranslateAccelerator(message)",
     [](const Arguments& a) {
       // S_FALSE means that the control did not use the keystroke and the container should handle
       // it. With no message there is nothing to translate, so this is the normal answer and not
       // an error.
       return Get<IOleInPlaceActiveObject>(a, IID_IOleInPlaceActiveObject)->TranslateAccelerator(nullptr);
     },
     S_FALSE},
    {"IOleInPlaceActiveObject::ResizeBorder(border, window)",
     [](const Arguments& a) {
       return Get<IOleInPlaceActiveObject>(a, IID_IOleInPlaceActiveObject)->ResizeBorder(nullptr, nullptr, TRUE);
     },
     S_OK},

    {"IOleControl::GetControlInfo(info)",
     [](const Arguments& a) { return Get<IOleControl>(a, IID_IOleControl)->GetControlInfo(nullptr); }, E_POINTER},
    {"IOleControl::OnMnemonic(message)",
     [](const Arguments& a) { return Get<IOleControl>(a, IID_IOleControl)->OnMnemonic(nullptr); }, E_NOTIMPL},

    {"IViewObject::Draw(draw DC)",
     [](const Arguments& a) {
       // Valid bounds are given, so the missing device context is what Draw refuses. The target
       // device and the continue callback are null too, and both are optional.
       const RECTL bounds = {0, 0, 10, 10};
       return Get<IViewObject>(a, IID_IViewObject)
           ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0);
     },
     E_INVALIDARG},
    {"IViewObject::Draw(bounds)",
     [](const Arguments& a) {
       // Supplies a real device context so that only the bounds are missing. It is a named local,
       // which keeps the context valid until Draw has returned.
       Surface surface(10, 10, RGB(255, 255, 255));
       return Get<IViewObject>(a, IID_IViewObject)
           ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, surface.dc(), nullptr, nullptr, nullptr, 0);
     },
     E_INVALIDARG},
    {"IViewObject::GetColorSet(colors)",
     [](const Arguments& a) {
       // Color sets are not offered, so the null out pointer is never the subject of the answer;
       // Freeze below is handled the same way.
       return Get<IViewObject>(a, IID_IViewObject)->GetColorSet(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr,
                                                                nullptr);
     },
     E_NOTIMPL},
    {"IViewObject::Freeze(freeze)",
     [](const Arguments& a) {
       return Get<IViewObject>(a, IID_IViewObject)->Freeze(DVASPECT_CONTENT, -1, nullptr, nullptr);
     },
     E_NOTIMPL},
    {"IViewObject::SetAdvise(sink), ending the advise",
     [](const Arguments& a) { return Get<IViewObject>(a, IID_IViewObject)->SetAdvise(DVASPECT_CONTENT, 0, nullptr); },
     S_OK},
    {"IViewObject::GetAdvise(aspects, flags, sink), all optional",
     [](const Arguments& a) { return Get<IViewObject>(a, IID_IViewObject)->GetAdvise(nullptr, nullptr, nullptr); },
     S_OK},
    {"IViewObject2::GetExtent(size)",
     [](const Arguments& a) {
       return Get<IViewObject2>(a, IID_IViewObject2)->GetExtent(DVASPECT_CONTENT, -1, nullptr, nullptr);
     },
     E_POINTER},
    {"IViewObjectEx::GetRect(rect)",
     [](const Arguments& a) { return Get<IViewObjectEx>(a, IID_IViewObjectEx)->GetRect(DVASPECT_CONTENT, nullptr); },
     E_POINTER},
    {"IViewObjectEx::GetViewStatus(status)",
     [](const Arguments& a) { return Get<IViewObjectEx>(a, IID_IViewObjectEx)->GetViewStatus(nullptr); }, E_POINTER},
    {"IViewObjectEx::QueryHitPoint(bounds)",
     [](const Arguments& a) {
       // Set up so that the result has a place to go and only the bounds are missing.
       DWORD hit = 0;
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)->QueryHitPoint(DVASPECT_CONTENT, nullptr, POINT{1, 1}, 0, &hit);
     },
     E_POINTER},
    {"IViewObjectEx::QueryHitPoint(hit)",
     [](const Arguments& a) {
       // The point (1, 1) lies inside the bounds from 0 to 10, so this would be an ordinary hit
       // test if there were a place for its result.
       const RECT bounds = {0, 0, 10, 10};
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)
           ->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{1, 1}, 0, nullptr);
     },
     E_POINTER},
    {"IViewObjectEx::QueryHitRect(bounds)",
     [](const Arguments& a) {
       // QueryHitRect takes three pointers, so it has three cases: no bounds here, then no
       // location, then no result. Each passes valid values for the other two.
       const RECT location = {0, 0, 1, 1};
       DWORD hit = 0;
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)->QueryHitRect(DVASPECT_CONTENT, nullptr, &location, 0, &hit);
     },
     E_POINTER},
    {"IViewObjectEx::QueryHitRect(location)",
     [](const Arguments& a) {
       const RECT bounds = {0, 0, 10, 10};
       DWORD hit = 0;
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)->QueryHitRect(DVASPECT_CONTENT, &bounds, nullptr, 0, &hit);
     },
     E_POINTER},
    {"IViewObjectEx::QueryHitRect(hit)",
     [](const Arguments& a) {
       // One rectangle serves as bounds and as location, which is a valid question with a sure
       // overlap. That leaves the result pointer as the only reason to refuse.
       const RECT bounds = {0, 0, 10, 10};
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)->QueryHitRect(DVASPECT_CONTENT, &bounds, &bounds, 0, nullptr);
     },
     E_POINTER},
    {"IViewObjectEx::GetNaturalExtent(info)",
     [](const Arguments& a) {
       SIZEL size = {};
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)
           ->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &size);
     },
     E_POINTER},
    {"IViewObjectEx::GetNaturalExtent(size)",
     [](const Arguments& a) {
       // The structure carries its own size, as callers of GetNaturalExtent have to fill it in.
       // Using sizeof on the variable within its own initializer is fine because the operand is
       // not evaluated.
       DVEXTENTINFO info = {sizeof(info), DVEXTENT_CONTENT, {0, 0}};
       return Get<IViewObjectEx>(a, IID_IViewObjectEx)
           ->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, nullptr);
     },
     E_POINTER},

    {"IPersist::GetClassID(clsid)",
     [](const Arguments& a) { return Get<IPersist>(a, IID_IPersist)->GetClassID(nullptr); }, E_POINTER},
    {"IPersistStreamInit::Load(stream)",
     [](const Arguments& a) { return Get<IPersistStreamInit>(a, IID_IPersistStreamInit)->Load(nullptr); }, E_POINTER},
    {"IPersistStreamInit::Save(stream)",
     [](const Arguments& a) { return Get<IPersistStreamInit>(a, IID_IPersistStreamInit)->Save(nullptr, TRUE); },
     E_POINTER},
    {"IPersistStreamInit::GetSizeMax(size)",
     [](const Arguments& a) { return Get<IPersistStreamInit>(a, IID_IPersistStreamInit)->GetSizeMax(nullptr); },
     E_NOTIMPL},
    {"IPersistStorage::InitNew(storage)",
     [](const Arguments& a) { return Get<IPersistStorage>(a, IID_IPersistStorage)->InitNew(nullptr); }, E_POINTER},
    {"IPersistStorage::Load(storage)",
     [](const Arguments& a) { return Get<IPersistStorage>(a, IID_IPersistStorage)->Load(nullptr); }, E_POINTER},
    {"IPersistStorage::Save(storage)",
     [](const Arguments& a) { return Get<IPersistStorage>(a, IID_IPersistStorage)->Save(nullptr, TRUE); }, E_POINTER},
    {"IPersistStorage::SaveCompleted(storage), the same storage",
     [](const Arguments& a) { return Get<IPersistStorage>(a, IID_IPersistStorage)->SaveCompleted(nullptr); }, S_OK},

    {"IDataObject::GetData(format)",
     [](const Arguments& a) {
       // Zeroed, so it describes no medium. It needs no release afterwards, as the expected
       // refusal hands nothing over.
       STGMEDIUM medium = {};
       return Get<IDataObject>(a, IID_IDataObject)->GetData(nullptr, &medium);
     },
     E_POINTER},
    {"IDataObject::GetData(medium)",
     [](const Arguments& a) {
       // GetData takes the address of a writable format, so the value returned by PictureFormat
       // needs a named local first.
       FORMATETC format = PictureFormat();
       return Get<IDataObject>(a, IID_IDataObject)->GetData(&format, nullptr);
     },
     E_POINTER},
    {"IDataObject::GetDataHere(format, medium)",
     [](const Arguments& a) { return Get<IDataObject>(a, IID_IDataObject)->GetDataHere(nullptr, nullptr); },
     E_NOTIMPL},
    {"IDataObject::QueryGetData(format)",
     [](const Arguments& a) { return Get<IDataObject>(a, IID_IDataObject)->QueryGetData(nullptr); }, E_POINTER},
    {"IDataObject::GetCanonicalFormatEtc(in, out)",
     [](const Arguments& a) {
       return Get<IDataObject>(a, IID_IDataObject)->GetCanonicalFormatEtc(nullptr, nullptr);
     },
     E_NOTIMPL},
    {"IDataObject::SetData(format, medium)",
     [](const Arguments& a) { return Get<IDataObject>(a, IID_IDataObject)->SetData(nullptr, nullptr, TRUE); },
     E_NOTIMPL},
    {"IDataObject::EnumFormatEtc(formats)",
     [](const Arguments& a) { return Get<IDataObject>(a, IID_IDataObject)->EnumFormatEtc(DATADIR_GET, nullptr); },
     E_POINTER},
    {"IDataObject::DAdvise(format)",
     [](const Arguments& a) {
       // As with IOleObject::Advise, the connection starts at 1 and must come back as 0. This case
       // leaves out the format and the next one the sink, and both are checked in the same way.
       DWORD connection = 1;
       const HRESULT hr = Get<IDataObject>(a, IID_IDataObject)->DAdvise(nullptr, 0, a.site, &connection);
       return connection == 0 ? hr : E_UNEXPECTED;
     },
     E_INVALIDARG},
    {"IDataObject::DAdvise(sink)",
     [](const Arguments& a) {
       FORMATETC format = PictureFormat();
       DWORD connection = 1;
       const HRESULT hr = Get<IDataObject>(a, IID_IDataObject)->DAdvise(&format, 0, nullptr, &connection);
       return connection == 0 ? hr : E_UNEXPECTED;
     },
     E_INVALIDARG},
    {"IDataObject::DAdvise(connection)",
     [](const Arguments& a) {
       // Format and sink are valid, but the caller would never learn the connection and so could
       // never end it. The control must refuse without keeping the sink, which the check of
       // site.refs() after the case confirms.
       FORMATETC format = PictureFormat();
       return Get<IDataObject>(a, IID_IDataObject)->DAdvise(&format, 0, a.site, nullptr);
     },
     E_POINTER},
    {"IDataObject::EnumDAdvise(advise)",
     [](const Arguments& a) { return Get<IDataObject>(a, IID_IDataObject)->EnumDAdvise(nullptr); }, E_POINTER},

    {"ISpecifyPropertyPages::GetPages(pages)",
     [](const Arguments& a) { return Get<ISpecifyPropertyPages>(a, IID_ISpecifyPropertyPages)->GetPages(nullptr); },
     E_POINTER},

    {"IQuickActivate::QuickActivate(container)",
     [](const Arguments& a) {
       // Only the size is filled in; the initializer sets the remaining members to zero. The size
       // is given so that it cannot be the reason for the refusal.
       QACONTROL control = {sizeof(control)};
       return Get<IQuickActivate>(a, IID_IQuickActivate)->QuickActivate(nullptr, &control);
     },
     E_POINTER},
    {"IQuickActivate::QuickActivate(control)",
     [](const Arguments& a) {
       QACONTAINER container = {sizeof(container)};
       return Get<IQuickActivate>(a, IID_IQuickActivate)->QuickActivate(&container, nullptr);
     },
     E_POINTER},
    {"IQuickActivate::QuickActivate(every sink and the site)",
     [](const Arguments& a) {
       // Differs from the two cases above in that both structures are present and only the
       // pointers inside the container's one are null. A container may leave out each sink and
       // even the site, so this succeeds and must not try to connect anything.
       QACONTAINER container = {sizeof(container)};
       QACONTROL control = {sizeof(control)};
       return Get<IQuickActivate>(a, IID_IQuickActivate)->QuickActivate(&container, &control);
     },
     S_OK},
    {"IQuickActivate::SetContentExtent(size)",
     [](const Arguments& a) { return Get<IQuickActivate>(a, IID_IQuickActivate)->SetContentExtent(nullptr); },
     E_POINTER},
    {"IQuickActivate::GetContentExtent(size)",
     [](const Arguments& a) { return Get<IQuickActivate>(a, IID_IQuickActivate)->GetContentExtent(nullptr); },
     E_POINTER},

    {"IConnectionPointContainer::EnumConnectionPoints(points)",
     [](const Arguments& a) {
       return Get<IConnectionPointContainer>(a, IID_IConnectionPointContainer)->EnumConnectionPoints(nullptr);
     },
     E_POINTER},
    {"IConnectionPointContainer::FindConnectionPoint(point)",
     [](const Arguments& a) {
       return Get<IConnectionPointContainer>(a, IID_IConnectionPointContainer)
           ->FindConnectionPoint(IID_IPropertyNotifySink, nullptr);
     },
     E_POINTER},
    {"IEnumConnectionPoints::Next(points)",
     [](const Arguments& a) {
       // The enumerator is kept in a named pointer because it comes from one call and is used in
       // the next. The container it came from is already released by then.
       com_ptr<IEnumConnectionPoints> points;
       Get<IConnectionPointContainer>(a, IID_IConnectionPointContainer)->EnumConnectionPoints(points.put());
       return points->Next(1, nullptr, nullptr);
     },
     E_POINTER},
    {"IEnumConnectionPoints::Clone(copy)",
     [](const Arguments& a) {
       com_ptr<IEnumConnectionPoints> points;
       Get<IConnectionPointContainer>(a, IID_IConnectionPointContainer)->EnumConnectionPoints(points.put());
       return points->Clone(nullptr);
     },
     E_POINTER},
    {"IConnectionPoint::GetConnectionInterface(iid)",
     [](const Arguments& a) { return PropertyPoint(a)->GetConnectionInterface(nullptr); }, E_POINTER},
    {"IConnectionPoint::GetConnectionPointContainer(container)",
     [](const Arguments& a) { return PropertyPoint(a)->GetConnectionPointContainer(nullptr); }, E_POINTER},
    {"IConnectionPoint::Advise(sink)",
     [](const Arguments& a) {
       // Less strict than the other advise cases: the cookie may be left at 1 or cleared to 0. Any
       // other value, say 5, would look like a live connection, and the case then returns
       // E_UNEXPECTED instead of the expected E_POINTER.
       DWORD cookie = 1;
       const HRESULT hr = PropertyPoint(a)->Advise(nullptr, &cookie);
       return cookie == 1 || cookie == 0 ? hr : E_UNEXPECTED;
     },
     E_POINTER},
    {"IConnectionPoint::Advise(cookie)",
     [](const Arguments& a) { return PropertyPoint(a)->Advise(a.notify, nullptr); }, E_POINTER},
    {"IConnectionPoint::EnumConnections(connections)",
     [](const Arguments& a) { return PropertyPoint(a)->EnumConnections(nullptr); }, E_POINTER},
    {"IEnumConnections::Next(connections)",
     [](const Arguments& a) {
       // Nothing is connected on a fresh control, so the list is empty. E_POINTER is expected all
       // the same, which means the null array has to be noticed before the end of the list is;
       // otherwise the answer would be S_FALSE.
       com_ptr<IEnumConnections> connections;
       PropertyPoint(a)->EnumConnections(connections.put());
       return connections->Next(1, nullptr, nullptr);
     },
     E_POINTER},
    {"IEnumConnections::Clone(copy)",
     [](const Arguments& a) {
       // Cloning an empty enumerator is valid in itself, so the refusal can only be about the
       // missing place for the copy.
       com_ptr<IEnumConnections> connections;
       PropertyPoint(a)->EnumConnections(connections.put());
       return connections->Clone(nullptr);
     },
     E_POINTER},
};

// The parameter is the ProgID alone, as the table of cases is the same for both controls. A case
// that only one of them could pass does not fit in here.
class NullArguments : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  ComScope com_{true};
};

// Each call on a fresh control, so that one refusal cannot hide behind the state another left.
TEST_P(NullArguments, AreRefusedByEveryMethod) {
  // Declared before the site, which is given its handle, so it is destroyed after the site.
  win::unique_hwnd host = CreateHostWindow();
  // One site and one notify sink serve the whole loop, and both live on the stack. Each case must
  // therefore return every reference it took, or the following cases would start from a wrong
  // count. The in-place kind is needed by the case that activates the control.
  TestSite site(SiteKind::kInPlace, host.get(), RECT{0, 0, 100, 50});
  PropertyNotifySink notify;
  for (const NullCase& c : kCases) {
    {
      // Created in an inner block so that the last reference held here is gone before the counts
      // below are read. References held by a control that is still alive would be counted as
      // leaks.
      com_ptr<IUnknown> control = CreateControl(GetParam());
      ASSERT_TRUE(control);
      const Arguments arguments = {control.get(), &site, &notify};
      EXPECT_EQ(c.run(arguments), c.expected) << c.call;
      // What a sink of the control would now be told must not reach a null pointer either.
      auto object = Query<IOleObject>(control.get(), IID_IOleObject);
      // Extents are in hundredths of a millimetre, so this is 30 by 20 mm. The answers of the
      // three calls here are not checked; they are made so that the control runs its notifications
      // after the refused call.
      SIZEL size = {3000, 2000};
      object->SetExtent(DVASPECT_CONTENT, &size);
      // Comes before the site is taken away: after the sited DoVerb case the control is active in
      // place and needs its site to leave that state in good order.
      object->Close(OLECLOSE_NOSAVE);
      // Makes the control give back its reference to the site. Only the sited DoVerb case has set
      // one; for the others this repeats the unsiting that the table itself expects to succeed.
      object->SetClientSite(nullptr);
    }
    // The 1 is the reference the site starts with. A higher count means that the control kept a
    // site or sink after refusing the call or after being closed; a lower one means that it
    // released more than it took.
    EXPECT_EQ(site.refs(), 1u) << c.call;
    // Guards above all the Advise call without a cookie, which is handed this sink and must not
    // hold on to it.
    EXPECT_EQ(notify.refs, 1u) << c.call;
  }
}

INSTANTIATE_TEST_SUITE_P(BothControls, NullArguments, ::testing::Values(kWordCtrl, kSetupCtrl),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           // Follows the order of the values given above, so the two ProgIDs
                           // cannot be swapped without swapping the names. The names match those
                           // of the interface tests, which lets one filter pick a control in both
                           // suites.
                           return info.index == 0 ? std::string("QuorWordCtrl") : std::string("QuorSetupCtrl");
                         });

}  // namespace
