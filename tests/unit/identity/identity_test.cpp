// What a client sees of the three classes before calling a method: interface tables, type
// information, error information, class information, connection points and object safety.
#include <windows.h>
#include <objbase.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvex.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_objects.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace {

using talvex::test::ComScope;
using talvex::test::CreateByProgId;
using talvex::win::com_ptr;

struct ClassCase {
  const wchar_t* progid;
  const IID* dual;
  const wchar_t* interface_name;
  const wchar_t* class_name;
};

const ClassCase kClasses[] = {
    {L"Talvex.QuorFileCtrl", &IID_IQuorFileCtrl, L"IQuorFileCtrl", L"QuorFileCtrl"},
    {L"Talvex.QuorWordCtrl.1", &IID_IQuorWordCtrl, L"IQuorWordCtrl", L"QuorWordCtrl"},
    {L"Talvex.QuorSetupCtrl", &IID_IQuorSetupCtrl, L"IQuorSetupCtrl", L"QuorSetupCtrl"},
};

com_ptr<IUnknown> Create(const wchar_t* progid) {
  com_ptr<IUnknown> object;
  EXPECT_EQ(CreateByProgId(progid, IID_IUnknown, object.put_void()), S_OK) << progid;
  return object;
}

std::wstring TypeName(ITypeInfo* info) {
  talvex::win::unique_bstr name;
  info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
  return name ? name.get() : L"";
}

class Identity : public ::testing::Test {
 protected:
  ComScope com_;
};

TEST_F(Identity, DispatchIsTheDualInterfaceServedFromTheTypeLibrary) {
  for (const ClassCase& c : kClasses) {
    com_ptr<IUnknown> object = Create(c.progid);
    ASSERT_TRUE(object);
    com_ptr<IDispatch> dispatch, dual;
    ASSERT_EQ(object.query(IID_IDispatch, dispatch), S_OK);
    ASSERT_EQ(object.query(*c.dual, dual), S_OK);
    EXPECT_EQ(dispatch.get(), dual.get()) << c.progid;

    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
    for (UINT index : {0u, 3u}) {
      com_ptr<ITypeInfo> info;
      ASSERT_EQ(dispatch->GetTypeInfo(index, LOCALE_USER_DEFAULT, info.put()), S_OK);
      EXPECT_EQ(TypeName(info.get()), c.interface_name);
    }
    // Names resolve without regard to case; unknown names do not.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMethod")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  }
}

struct ThreadResult {
  ITypeInfo* info = nullptr;
};

DWORD WINAPI TypeInfoOnNewThread(void* arg) {
  ComScope com;
  com_ptr<IDispatch> object;
  if (SUCCEEDED(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, object.put_void())))
    object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &static_cast<ThreadResult*>(arg)->info);
  return 0;
}

// One type description per interface and process, whichever object or thread asks.
TEST_F(Identity, TypeDescriptionsAreLoadedOncePerProcess) {
  auto type_info_of = [](const wchar_t* progid) {
    com_ptr<IDispatch> object;
    com_ptr<ITypeInfo> info;
    if (SUCCEEDED(CreateByProgId(progid, IID_IDispatch, object.put_void())))
      object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
    return info;
  };
  com_ptr<ITypeInfo> first = type_info_of(L"Talvex.QuorFileCtrl");
  ASSERT_TRUE(first);
  EXPECT_EQ(type_info_of(L"Talvex.QuorFileCtrl.1").get(), first.get());

  ThreadResult results[4];
  HANDLE threads[4];
  for (int i = 0; i < 4; ++i) threads[i] = ::CreateThread(nullptr, 0, &TypeInfoOnNewThread, &results[i], 0, nullptr);
  ::WaitForMultipleObjects(4, threads, TRUE, 30000);
  for (int i = 0; i < 4; ++i) {
    ::CloseHandle(threads[i]);
    EXPECT_EQ(results[i].info, first.get());
    if (results[i].info) results[i].info->Release();
  }
}

TEST_F(Identity, MethodNamesResolveInAnyLetterCase) {
  com_ptr<IDispatch> file;
  ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, file.put_void()), S_OK);
  const struct {
    const wchar_t* name;
    DISPID id;
  } names[] = {{L"DownloadFile", 1}, {L"downloadfile", 1}, {L"UPLOADFILE", 2}, {L"UploadInfo", 3},
               {L"postmsg", 4},      {L"PrepareSealSign", 5}, {L"SaveFileDialog", 6}, {L"StringToImage", 7},
               {L"PostCancelMsg", 8}};
  for (const auto& n : names) {
    LPOLESTR name[] = {const_cast<LPOLESTR>(n.name)};
    DISPID id = 0;
    EXPECT_EQ(file->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << n.name;
    EXPECT_EQ(id, n.id) << n.name;
  }
}

TEST_F(Identity, ErrorInformationIsDeclaredForTheOwnDualInterfaceOnly) {
  for (const ClassCase& c : kClasses) {
    com_ptr<IUnknown> object = Create(c.progid);
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(object.query(IID_ISupportErrorInfo, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.dual), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE) << c.progid;
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  }
}

TEST_F(Identity, FileControlIsAPlainAutomationObject) {
  com_ptr<IUnknown> object = Create(L"Talvex.QuorFileCtrl");
  const IID* answered[] = {&IID_IUnknown, &IID_IDispatch, &IID_IQuorFileCtrl, &IID_ISupportErrorInfo};
  for (const IID* iid : answered) {
    com_ptr<IUnknown> p;
    EXPECT_EQ(object.query(*iid, p), S_OK);
  }
  const IID* refused[] = {&IID_IObjectSafety,      &IID_IProvideClassInfo,   &IID_IProvideClassInfo2,
                          &IID_IConnectionPointContainer, &IID_IOleObject, &IID_IViewObject,
                          &IID_IViewObject2,       &IID_IViewObjectEx,       &IID_IOleInPlaceObject,
                          &IID_IOleInPlaceObjectWindowless, &IID_IOleWindow, &IID_IOleInPlaceActiveObject,
                          &IID_IOleControl,        &IID_IPersistStreamInit,  &IID_IPersist,
                          &IID_IPersistStorage,    &IID_IDataObject,         &IID_IQuickActivate,
                          &IID_ISpecifyPropertyPages, &IID_IQuorWordCtrl,    &IID_IQuorSetupCtrl,
                          &IID_IClassFactory,              &IID_IObjectWithSite};
  for (const IID* iid : refused) {
    com_ptr<IUnknown> p;
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(*iid, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
  }
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST_F(Identity, ControlsDescribeTheirClassAndSource) {
  const struct {
    const wchar_t* progid;
    const IID* source;
    const wchar_t* class_name;
  } controls[] = {{L"Talvex.QuorWordCtrl", &DIID__IQuorWordCtrlEvents, L"QuorWordCtrl"},
                  {L"Talvex.QuorSetupCtrl", &DIID__IQuorSetupCtrlEvents, L"QuorSetupCtrl"}};
  for (const auto& c : controls) {
    com_ptr<IUnknown> object = Create(c.progid);
    com_ptr<IProvideClassInfo2> info2;
    com_ptr<IProvideClassInfo> info;
    ASSERT_EQ(object.query(IID_IProvideClassInfo2, info2), S_OK);
    ASSERT_EQ(object.query(IID_IProvideClassInfo, info), S_OK);
    com_ptr<ITypeInfo> type;
    ASSERT_EQ(info->GetClassInfo(type.put()), S_OK);
    EXPECT_EQ(TypeName(type.get()), c.class_name);
    EXPECT_EQ(info->GetClassInfo(nullptr), E_POINTER);

    GUID guid = {};
    EXPECT_EQ(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
    EXPECT_TRUE(::IsEqualGUID(guid, *c.source));
    EXPECT_EQ(info2->GetGUID(2, &guid), E_FAIL);
    EXPECT_TRUE(::IsEqualGUID(guid, GUID_NULL));
    EXPECT_EQ(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  }
}

TEST_F(Identity, ObjectSafetyKeepsOneOptionWordPerObject) {
  for (const wchar_t* progid : {L"Talvex.QuorWordCtrl", L"Talvex.QuorSetupCtrl"}) {
    com_ptr<IUnknown> object = Create(progid);
    com_ptr<IObjectSafety> safety;
    ASSERT_EQ(object.query(IID_IObjectSafety, safety), S_OK);
    DWORD supported = 9, enabled = 9;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 1u);
    // Shared by all interfaces of the object.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IConnectionPointContainer, 2, 2), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IUnknown, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 3u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 2u) << "options outside the mask keep their value";
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 4, 4), E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 5, 1), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 2u) << "a refused mask changes nothing";

    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IClassFactory, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IClassFactory, 1, 1), E_NOINTERFACE);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr), E_POINTER);
  }
}

using Sink = talvex::test::PropertyNotifySink;

std::vector<IID> PointIids(IConnectionPointContainer* container) {
  std::vector<IID> iids;
  com_ptr<IEnumConnectionPoints> points;
  if (FAILED(container->EnumConnectionPoints(points.put()))) return iids;
  IConnectionPoint* point = nullptr;
  while (points->Next(1, &point, nullptr) == S_OK) {
    IID iid;
    point->GetConnectionInterface(&iid);
    iids.push_back(iid);
    point->Release();
  }
  return iids;
}

TEST_F(Identity, ConnectionPoints) {
  com_ptr<IConnectionPointContainer> word, setup;
  ASSERT_EQ(Create(L"Talvex.QuorWordCtrl").query(IID_IConnectionPointContainer, word), S_OK);
  ASSERT_EQ(Create(L"Talvex.QuorSetupCtrl").query(IID_IConnectionPointContainer, setup), S_OK);

  std::vector<IID> word_points = PointIids(word.get());
  ASSERT_EQ(word_points.size(), 2u);
  EXPECT_TRUE(::IsEqualIID(word_points[0], IID_IPropertyNotifySink));
  EXPECT_TRUE(::IsEqualIID(word_points[1], DIID__IQuorWordCtrlEvents));
  std::vector<IID> setup_points = PointIids(setup.get());
  ASSERT_EQ(setup_points.size(), 1u);
  EXPECT_TRUE(::IsEqualIID(setup_points[0], IID_IPropertyNotifySink));

  com_ptr<IConnectionPoint> point;
  EXPECT_EQ(setup->FindConnectionPoint(DIID__IQuorSetupCtrlEvents, point.put()), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(word->FindConnectionPoint(IID_IDispatch, point.put()), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(word->FindConnectionPoint(IID_IPropertyNotifySink, nullptr), E_POINTER);
  ASSERT_EQ(word->FindConnectionPoint(DIID__IQuorWordCtrlEvents, point.put()), S_OK);

  // Any number of sinks; a cookie names one connection until it is unadvised.
  for (IConnectionPointContainer* container : {word.get(), setup.get()}) {
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    Sink a, b;
    DWORD cookie_a = 0, cookie_b = 0;
    EXPECT_EQ(point->Advise(&a, &cookie_a), S_OK);
    EXPECT_EQ(point->Advise(&b, &cookie_b), S_OK);
    EXPECT_NE(cookie_a, 0u);
    EXPECT_NE(cookie_a, cookie_b);
    EXPECT_EQ(a.refs, 2u);
    com_ptr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data[3];
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
    connections.reset();
    EXPECT_EQ(point->Unadvise(cookie_a), S_OK);
    EXPECT_EQ(point->Unadvise(cookie_a), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(point->Unadvise(cookie_b), S_OK);
    EXPECT_EQ(b.refs, 1u);
    com_ptr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_EQ(back.get(), container);
  }
  // A sink that does not answer the point's interface cannot connect.
  ASSERT_EQ(word->FindConnectionPoint(DIID__IQuorWordCtrlEvents, point.put()), S_OK);
  Sink wrong;
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(&wrong, &cookie), CONNECT_E_CANNOTCONNECT);
}

}  // namespace
