// Both controls as COM objects: the interfaces they answer, plain and aggregated, their connection
// points and what their registry entries tell through IOleObject.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_objects.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

// IDispatchEx, which script hosts ask for before each call; no import library defines it.
const IID kIDispatchEx = {0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

// Pairs an interface id with the text printed on failure. The tables are walked in a loop, so
// without the name a failing check would not tell which interface it was about. Both pointers
// refer to constants that live for the whole run, so entries can be copied into vectors freely.
struct NamedIid {
  const IID* iid;
  const char* name;
};

// The standard interfaces both controls answer, besides IUnknown and their own dual interface.
const NamedIid kAnswered[] = {
    {&IID_IDispatch, "IDispatch"},
    {&IID_ISupportErrorInfo, "ISupportErrorInfo"},
    {&IID_IViewObjectEx, "IViewObjectEx"},
    {&IID_IViewObject2, "IViewObject2"},
    {&IID_IViewObject, "IViewObject"},
    {&IID_IOleInPlaceObjectWindowless, "IOleInPlaceObjectWindowless"},
    {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
    {&IID_IOleWindow, "IOleWindow"},
    {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject"},
    {&IID_IOleControl, "IOleControl"},
    {&IID_IOleObject, "IOleObject"},
    {&IID_IPersistStreamInit, "IPersistStreamInit"},
    {&IID_IPersist, "IPersist"},
    {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
    {&IID_ISpecifyPropertyPages, "ISpecifyPropertyPages"},
    {&IID_IQuickActivate, "IQuickActivate"},
    {&IID_IPersistStorage, "IPersistStorage"},
    {&IID_IDataObject, "IDataObject"},
    {&IID_IProvideClassInfo, "IProvideClassInfo"},
    {&IID_IProvideClassInfo2, "IProvideClassInfo2"},
    {&IID_IObjectSafety, "IObjectSafety"},
};

// Interfaces a container or script host asks for that the controls must not claim.
const NamedIid kRefused[] = {
    {&IID_IPersistPropertyBag, "IPersistPropertyBag"},
    {&IID_IPersistStream, "IPersistStream"},
    {&IID_IPersistMemory, "IPersistMemory"},
    {&IID_IPointerInactive, "IPointerInactive"},
    {&IID_IPerPropertyBrowsing, "IPerPropertyBrowsing"},
    {&IID_IRunnableObject, "IRunnableObject"},
    {&IID_IOleCache, "IOleCache"},
    {&IID_IObjectWithSite, "IObjectWithSite"},
    {&kIDispatchEx, "IDispatchEx"},
    {&IID_IClassFactory, "IClassFactory"},
    {&IID_IOleInPlaceSite, "IOleInPlaceSite"},
    {&IID_IPropertyNotifySink, "IPropertyNotifySink"},
    {&IID_IQuorFileCtrl, "IQuorFileCtrl"},
    {&DIID__IQuorWordCtrlEvents, "_IQuorWordCtrlEvents"},
    {&DIID__IQuorSetupCtrlEvents, "_IQuorSetupCtrlEvents"},
};

// One control under test and what sets it apart from the other. A query for `own` must succeed and
// one for `other` must be refused, which catches a control that claims its sibling's interface.
struct ControlCase {
  const wchar_t* progid;
  const IID* own;
  const IID* other;  // the other control's dual interface
  // The outgoing interfaces in the exact order the control enumerates them.
  // ConnectionPointsInTheirOrder compares index by index, so swapping two entries here makes that
  // test fail.
  std::vector<const IID*> points;
};

// The order of the entries matters beyond this table: the name generator at the end of the file
// calls index 0 QuorWordCtrl and any other index QuorSetupCtrl.
const ControlCase kControls[] = {
    {kWordCtrl, &IID_IQuorWordCtrl, &IID_IQuorSetupCtrl, {&IID_IPropertyNotifySink, &DIID__IQuorWordCtrlEvents}},
    {kSetupCtrl, &IID_IQuorSetupCtrl, &IID_IQuorWordCtrl, {&IID_IPropertyNotifySink}},
};


// Every answered interface leads back to `identity` and keeps the object's references balanced.
void ExpectInterfaceTable(IUnknown* object, IUnknown* identity, const ControlCase& c) {
  // Copies the shared table so that the control's own dual interface can be added for this run: 21
  // standard entries and one more make 22 queries.
  std::vector<NamedIid> answered(std::begin(kAnswered), std::end(kAnswered));
  answered.push_back({c.own, "own dual interface"});
  com_ptr<IUnknown> dual;
  // An ASSERT in this helper returns from the helper only. The calling test carries on with its
  // next statement, so a failure here can be followed by others in the same test.
  ASSERT_EQ(object->QueryInterface(*c.own, dual.put_void()), S_OK);
  for (const NamedIid& entry : answered) {
    com_ptr<IUnknown> itf;
    ASSERT_EQ(object->QueryInterface(*entry.iid, itf.put_void()), S_OK) << entry.name;
    ASSERT_TRUE(itf) << entry.name;
    com_ptr<IUnknown> back;
    // COM requires a query for IID_IUnknown to give the same pointer whichever interface it is
    // made on. That is why comparing raw pointers is a valid test of identity here, while for
    // other interfaces it would not be.
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, back.put_void()), S_OK) << entry.name;
    EXPECT_EQ(back.get(), identity) << entry.name << " leads back to the object's identity";
  }
  com_ptr<IUnknown> dispatch;
  // The result is not looked at because the loop above has already asserted that IID_IDispatch
  // succeeds. What matters here is that the pointer equals the one for the dual interface, so one
  // interface serves early and late bound callers.
  object->QueryInterface(IID_IDispatch, dispatch.put_void());
  EXPECT_EQ(dispatch.get(), dual.get()) << "IDispatch is the dual interface itself";

  std::vector<NamedIid> refused(std::begin(kRefused), std::end(kRefused));
  refused.push_back({c.other, "the other control's dual interface"});
  for (const NamedIid& entry : refused) {
    // Starts as a non-null value so that the check for null below proves the control wrote to it.
    // A failed QueryInterface has to clear its out pointer, as callers may test only that. The
    // value itself is never dereferenced.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(*entry.iid, &out), E_NOINTERFACE) << entry.name;
    EXPECT_EQ(out, nullptr) << entry.name;
  }
}

class ControlInterfaces : public ::testing::TestWithParam<ControlCase> {
 protected:
  // Being a member of the fixture, it outlives the locals of a test body, so the smart pointers
  // there release their interfaces before this goes away.
  ComScope com_{true};
};

TEST_P(ControlInterfaces, PlainObjectAnswersItsTable) {
  com_ptr<IUnknown> control = CreateControl(GetParam().progid);
  ASSERT_TRUE(control);
  // The same pointer is passed as object and as identity, so the table also proves that
  // CreateControl's pointer is the one a query for IID_IUnknown returns.
  ExpectInterfaceTable(control.get(), control.get(), GetParam());
}

TEST_P(ControlInterfaces, AggregatedObjectAnswersItsTableAsTheOuterObject) {
  CLSID clsid;
  ASSERT_EQ(::CLSIDFromProgID(GetParam().progid, &clsid), S_OK);
  Outer outer;
  // COM allows an aggregated object to be created only when IID_IUnknown is asked for. The pointer
  // returned is the inner object's own unknown, which does not delegate to the outer one. It is
  // stored raw, so this test must release it by hand at the end.
  ASSERT_EQ(::CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ExpectInterfaceTable(&outer, &outer, GetParam());
  EXPECT_EQ(outer.refs, 1u) << "every reference taken through the inner object went back to the outer one";
  // Sub-objects such as the connection points count on the outer object too.
  {
    // These pointers live in a block of their own because each holds a reference that counts on
    // the outer object. They have to be gone before `refs` is read again, or it would be above 1.
    com_ptr<IConnectionPointContainer> container = Query<IConnectionPointContainer>(&outer, IID_IConnectionPointContainer);
    com_ptr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    com_ptr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
    com_ptr<IUnknown> identity;
    back->QueryInterface(IID_IUnknown, identity.put_void());
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
  }
  EXPECT_EQ(outer.refs, 1u);
  // The inner object's own unknown keeps a count separate from outer.refs. The creation left one
  // reference on it, so this Release must bring it from 1 to 0. It comes last because the checks
  // before it still need the inner object.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_P(ControlInterfaces, ConnectionPointsInTheirOrder) {
  com_ptr<IUnknown> control = CreateControl(GetParam().progid);
  auto container = Query<IConnectionPointContainer>(control.get(), IID_IConnectionPointContainer);
  ASSERT_TRUE(container);
  com_ptr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  std::vector<IID> found;
  IConnectionPoint* point = nullptr;
  // Passing null for the fetched count is allowed only when one element is asked for. At the end
  // of the list Next answers S_FALSE, which ends the loop. Each pointer it hands out carries a
  // reference, hence the Release below.
  while (points->Next(1, &point, nullptr) == S_OK) {
    IID iid;
    point->GetConnectionInterface(&iid);
    found.push_back(iid);
    point->Release();
  }
  // Must be an ASSERT: the loop below indexes the expected list by the size of the found one, so a
  // longer list would read past the end.
  ASSERT_EQ(found.size(), GetParam().points.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(::IsEqualIID(found[i], *GetParam().points[i])) << i;
}

TEST_P(ControlInterfaces, RegistryEntriesThroughIOleObject) {
  com_ptr<IUnknown> control = CreateControl(GetParam().progid);
  auto object = Query<IOleObject>(control.get(), IID_IOleObject);
  ASSERT_TRUE(object);
  CLSID clsid;
  ASSERT_EQ(::CLSIDFromProgID(GetParam().progid, &clsid), S_OK);

  DWORD status = 0;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  // The number is the sum of five flags: 131072 + 256 + 128 + 16 + 1 = 131473. The next check
  // builds the same value from the named constants, so the two confirm each other.
  EXPECT_EQ(status, 131473u) << "set client site first, activate when visible, inside-out, cannot link "
                                "inside, recompose on resize";
  EXPECT_EQ(status, DWORD(OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE));
  // Any value but 0 will do: it shows that the 0 expected below was written by the call and not
  // left over.
  status = 7;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_ICON, &status), S_OK);
  EXPECT_EQ(status, 0u) << "other aspects take the MiscStatus default \"0\"";

  LPOLESTR user_type = nullptr;
  ASSERT_EQ(object->GetUserType(USERCLASSTYPE_FULL, &user_type), S_OK);
  // Drops the first seven characters of the ProgID and adds " Class" to the rest. A ProgID whose
  // prefix has another length would need another number here.
  const std::wstring expected = std::wstring(GetParam().progid).substr(7) + L" Class";
  // An EXPECT and not an ASSERT, so that a mismatch still reaches the CoTaskMemFree below. The
  // caller owns the string GetUserType returns.
  EXPECT_EQ(std::wstring(user_type), expected);
  ::CoTaskMemFree(user_type);

  // The class registers no verbs: the control answers what the platform reads from the registry.
  com_ptr<IEnumOLEVERB> verbs;
  com_ptr<IEnumOLEVERB> registered;
  // The expected answer is taken from the platform at run time instead of being written down as a
  // constant, so the test holds whatever OleRegEnumVerbs says for a class without verbs.
  const HRESULT from_registry = ::OleRegEnumVerbs(clsid, registered.put());
  EXPECT_EQ(object->EnumVerbs(verbs.put()), from_registry);

  CLSID user_class = {};
  EXPECT_EQ(object->GetUserClassID(&user_class), S_OK);
  EXPECT_TRUE(::IsEqualCLSID(user_class, clsid));
  // The class id can be read through IOleObject and through IPersist. Both must give the id the
  // ProgID is registered for, since a container may store either one to create the control again.
  auto persist = Query<IPersist>(control.get(), IID_IPersist);
  CLSID persisted = {};
  EXPECT_EQ(persist->GetClassID(&persisted), S_OK);
  EXPECT_TRUE(::IsEqualCLSID(persisted, clsid));
}

TEST_P(ControlInterfaces, NoPropertyPagesAndFreezeCountOnly) {
  com_ptr<IUnknown> control = CreateControl(GetParam().progid);
  auto pages = Query<ISpecifyPropertyPages>(control.get(), IID_ISpecifyPropertyPages);
  // Filled with a count of 5 and a bogus pointer, so that 0 and null below must come from
  // GetPages. An empty list is a success here, not an error.
  CAUUID list = {5, reinterpret_cast<GUID*>(1)};
  EXPECT_EQ(pages->GetPages(&list), S_OK);
  EXPECT_EQ(list.cElems, 0u);
  EXPECT_EQ(list.pElems, nullptr);
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);

  auto ole_control = Query<IOleControl>(control.get(), IID_IOleControl);
  // Freezes nest, so two calls with TRUE are paired with two calls with FALSE. Only the answers
  // are checked; whether events are held back in between is not seen here.
  EXPECT_EQ(ole_control->FreezeEvents(TRUE), S_OK);
  EXPECT_EQ(ole_control->FreezeEvents(TRUE), S_OK);
  EXPECT_EQ(ole_control->FreezeEvents(FALSE), S_OK);
  EXPECT_EQ(ole_control->FreezeEvents(FALSE), S_OK);
  // DISPID_UNKNOWN means that more than one ambient property may have changed. This test sets no
  // client site, so the control has to answer without a container to read the new values from.
  EXPECT_EQ(ole_control->OnAmbientPropertyChange(DISPID_UNKNOWN), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothControls, ControlInterfaces, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                           // The generated names must be unique within the suite. A third entry in
                           // kControls would also be called QuorSetupCtrl, so this has to change
                           // along with the table.
                           return info.index == 0 ? std::string("QuorWordCtrl") : std::string("QuorSetupCtrl");
                         });

}  // namespace
