// The server frame through the DLL's own exports: class objects, the unload rule, creation and
// aggregation.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_env.h"
#include "tests/support/test_objects.h"
#include "win/com_ptr.h"

namespace {

using talvex::win::com_ptr;

class ServerFrame : public ::testing::Test {
 protected:
  using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFunc = HRESULT(WINAPI*)();

  void SetUp() override {
    module_ = ::LoadLibraryA(talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll").c_str());
    ASSERT_NE(module_, nullptr);
    get_class_object_ = reinterpret_cast<GetClassObjectFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
    can_unload_now_ = reinterpret_cast<CanUnloadNowFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(get_class_object_, nullptr);
    ASSERT_NE(can_unload_now_, nullptr);
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }

  com_ptr<IClassFactory> Factory(REFCLSID clsid) {
    com_ptr<IClassFactory> factory;
    EXPECT_EQ(get_class_object_(clsid, IID_IClassFactory, factory.put_void()), S_OK);
    return factory;
  }

  talvex::test::ComScope com_;
  HMODULE module_ = nullptr;
  GetClassObjectFunc get_class_object_ = nullptr;
  CanUnloadNowFunc can_unload_now_ = nullptr;
};

const CLSID* const kClasses[] = {&CLSID_QuorFileCtrl, &CLSID_QuorWordCtrl, &CLSID_QuorSetupCtrl};

TEST_F(ServerFrame, GetClassObjectAnswers) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_object_(CLSID_QuorFileCtrl, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(get_class_object_(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  for (const CLSID* clsid : kClasses) {
    com_ptr<IClassFactory> first = Factory(*clsid);
    com_ptr<IClassFactory> second = Factory(*clsid);
    EXPECT_EQ(first.get(), second.get()) << "one cached class object per class";
    com_ptr<IUnknown> unknown;
    EXPECT_EQ(get_class_object_(*clsid, IID_IUnknown, unknown.put_void()), S_OK);
    com_ptr<IDispatch> dispatch;
    EXPECT_EQ(get_class_object_(*clsid, IID_IDispatch, dispatch.put_void()), E_NOINTERFACE);
  }
}

TEST_F(ServerFrame, UnloadRule) {
  EXPECT_EQ(can_unload_now_(), S_OK);
  {
    com_ptr<IClassFactory> factory = Factory(CLSID_QuorFileCtrl);
    EXPECT_EQ(can_unload_now_(), S_FALSE) << "a class object held from outside keeps the library";
  }
  EXPECT_EQ(can_unload_now_(), S_OK) << "the cached class object itself does not count";

  for (const CLSID* clsid : kClasses) {
    com_ptr<IUnknown> object;
    {
      com_ptr<IClassFactory> factory = Factory(*clsid);
      ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
    }
    EXPECT_EQ(can_unload_now_(), S_FALSE) << "a live object keeps the library";
    object.reset();
    EXPECT_EQ(can_unload_now_(), S_OK);
  }

  com_ptr<IClassFactory> factory = Factory(CLSID_QuorSetupCtrl);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(can_unload_now_(), S_FALSE);
  Factory(CLSID_QuorSetupCtrl)->LockServer(FALSE);
  EXPECT_EQ(can_unload_now_(), S_OK);
}

using talvex::test::Outer;

TEST_F(ServerFrame, CreationAndAggregation) {
  for (const CLSID* clsid : kClasses) {
    Outer outer;
    com_ptr<IClassFactory> factory = Factory(*clsid);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);

    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory.reset();
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the inner object's interfaces count on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "identity is the outer object";
    identity->Release();
    dispatch->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(can_unload_now_(), S_FALSE);
    outer.inner->Release();
    EXPECT_EQ(can_unload_now_(), S_OK);
  }
}

}  // namespace
