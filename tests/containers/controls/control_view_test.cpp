// What the controls draw into a container's DC (IViewObject::Draw) and as their data object's
// metafile, checked by the pixels, and the rest of the view: status, hit tests, extents.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <gtest/gtest.h>

#include "tests/containers/controls/control_helpers.h"
#include "tests/support/com_scope.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

const COLORREF kBackground = RGB(0, 160, 0);
const COLORREF kWhite = RGB(255, 255, 255);

struct ViewCase {
  const wchar_t* progid;
  const char* caption;
};

const ViewCase kViews[] = {
    {kWordCtrl, "ATL 3.0 : QuorWordCtrl"},
    {kSetupCtrl, "ATL 3.0 : QuorSetupCtrl"},
};

class ControlView : public ::testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override {
    control_ = CreateControl(GetParam().progid);
    ASSERT_TRUE(control_);
    view_ = Query<IViewObjectEx>(control_.get(), IID_IViewObjectEx);
    ASSERT_TRUE(view_);
  }
  HRESULT Draw(HDC dc, const RECTL& bounds) {
    return view_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
  }

  ComScope com_{true};
  com_ptr<IUnknown> control_;
  com_ptr<IViewObjectEx> view_;
};

TEST_P(ControlView, DrawsRectangleAndCaptionCentredOnItsBaseline) {
  Surface drawn(320, 200, kBackground);
  const RECTL bounds = {10, 20, 310, 180};
  ASSERT_EQ(Draw(drawn.dc(), bounds), S_OK);

  // The rectangle: the default black pen on its edges, the default white brush inside, nothing outside.
  EXPECT_TRUE(drawn.IsDark(10, 100));
  EXPECT_TRUE(drawn.IsDark(309, 100));
  EXPECT_TRUE(drawn.IsDark(50, 20));
  EXPECT_TRUE(drawn.IsDark(50, 179));
  EXPECT_EQ(drawn.Pixel(20, 30), kWhite);
  EXPECT_EQ(drawn.Pixel(9, 100), kBackground);
  EXPECT_EQ(drawn.Pixel(310, 100), kBackground);
  EXPECT_EQ(drawn.Pixel(50, 180), kBackground);

  // The caption: centred on x = 160, standing on the baseline y = 100.
  const RECT ink = drawn.DarkBox(RECT{12, 22, 308, 178});
  ASSERT_LT(ink.left, ink.right) << "the caption is drawn";
  TEXTMETRICA metrics = {};
  ::GetTextMetricsA(drawn.dc(), &metrics);
  SIZE extent = {};
  ::GetTextExtentPoint32A(drawn.dc(), GetParam().caption, static_cast<int>(strlen(GetParam().caption)), &extent);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 160.0, 2.0);
  EXPECT_NEAR(ink.right - ink.left, extent.cx, 3.0) << "all of the caption's characters";
  EXPECT_GE(ink.top, 100 - metrics.tmAscent);
  EXPECT_LE(ink.bottom, 100 + metrics.tmDescent);
  EXPECT_LE(ink.top, 100 - metrics.tmAscent / 2) << "the text rises above the baseline";

  // Exactly what the platform draws for those steps.
  Surface reference(320, 200, kBackground);
  DrawReference(reference.dc(), RECT{10, 20, 310, 180}, GetParam().caption);
  EXPECT_TRUE(drawn.SameAs(reference));
}

TEST_P(ControlView, ZeroSizedBoundsDrawTheCaptionAtThatPoint) {
  Surface drawn(320, 200, kBackground);
  ASSERT_EQ(Draw(drawn.dc(), RECTL{160, 100, 160, 100}), S_OK);
  const RECT ink = drawn.DarkBox(RECT{0, 0, 320, 200});
  ASSERT_LT(ink.left, ink.right);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 160.0, 2.0);
  EXPECT_LE(ink.bottom, 100 + 4);
  Surface reference(320, 200, kBackground);
  DrawReference(reference.dc(), RECT{160, 100, 160, 100}, GetParam().caption);
  EXPECT_TRUE(drawn.SameAs(reference));
}

// The bounds arrive in the DC's logical units; the drawing step works in device units on a DC with
// plain mapping, and the container's DC is given back as it was.
TEST_P(ControlView, DrawsInDeviceUnitsAndRestoresTheDc) {
  Surface drawn(320, 200, kBackground);
  HDC dc = drawn.dc();
  ::SetMapMode(dc, MM_ANISOTROPIC);
  ::SetWindowExtEx(dc, 1, 1, nullptr);
  ::SetViewportExtEx(dc, 2, 2, nullptr);
  ::SetViewportOrgEx(dc, 8, 6, nullptr);
  ::SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  // Logical (10, 10)-(150, 90) is device (28, 26)-(308, 186).
  ASSERT_EQ(Draw(dc, RECTL{10, 10, 150, 90}), S_OK);
  EXPECT_TRUE(drawn.IsDark(28, 100));
  EXPECT_TRUE(drawn.IsDark(307, 100));
  EXPECT_TRUE(drawn.IsDark(100, 26));
  EXPECT_TRUE(drawn.IsDark(100, 185));
  EXPECT_EQ(drawn.Pixel(27, 100), kBackground);
  EXPECT_EQ(drawn.Pixel(29, 30), kWhite) << "one pen pixel wide: the pen was not scaled";

  EXPECT_EQ(::GetMapMode(dc), MM_ANISOTROPIC);
  POINT origin = {};
  ::GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 8);
  EXPECT_EQ(origin.y, 6);
  EXPECT_EQ(::GetTextAlign(dc), UINT(TA_RIGHT | TA_BOTTOM));

  ::SetMapMode(dc, MM_TEXT);
  ::SetViewportOrgEx(dc, 0, 0, nullptr);
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
  Surface reference(320, 200, kBackground);
  DrawReference(reference.dc(), RECT{28, 26, 308, 186}, GetParam().caption);
  EXPECT_TRUE(drawn.SameAs(reference));
}

TEST_P(ControlView, DataObjectGivesTheSamePictureAsAMetafile) {
  auto data = Query<IDataObject>(control_.get(), IID_IDataObject);
  ASSERT_TRUE(data);
  FORMATETC format = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  EXPECT_EQ(data->QueryGetData(&format), S_OK);
  STGMEDIUM medium = {};
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  ASSERT_EQ(medium.tymed, DWORD(TYMED_MFPICT));
  METAFILEPICT* picture = static_cast<METAFILEPICT*>(::GlobalLock(medium.hMetaFilePict));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
  EXPECT_EQ(picture->xExt, 5080);
  EXPECT_EQ(picture->yExt, 5080);

  // Played into 200 x 200 pixels: the rectangle frames the picture and the caption sits in its middle.
  Surface played(200, 200, kBackground);
  ::SetMapMode(played.dc(), MM_ANISOTROPIC);
  ::SetViewportExtEx(played.dc(), 200, 200, nullptr);
  ::PlayMetaFile(played.dc(), picture->hMF);
  ::GlobalUnlock(medium.hMetaFilePict);
  ::ReleaseStgMedium(&medium);
  EXPECT_TRUE(played.IsDark(0, 100));
  EXPECT_TRUE(played.IsDark(100, 0));
  EXPECT_EQ(played.Pixel(10, 10), kWhite);
  const RECT ink = played.DarkBox(RECT{3, 3, 197, 197});
  ASSERT_LT(ink.left, ink.right);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 6.0);
  EXPECT_LT(ink.top, 100);

  FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
}

TEST_P(ControlView, StatusHitTestsAndExtents) {
  DWORD status = 0;
  EXPECT_EQ(view_->GetViewStatus(&status), S_OK);
  EXPECT_EQ(status, DWORD(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));

  const RECT bounds = {10, 10, 110, 60};
  struct {
    POINT point;
    DWORD hit;
  } const points[] = {{{10, 10}, HITRESULT_HIT}, {{109, 59}, HITRESULT_HIT}, {{60, 30}, HITRESULT_HIT},
                      {{110, 30}, HITRESULT_OUTSIDE}, {{9, 30}, HITRESULT_OUTSIDE}, {{60, 60}, HITRESULT_OUTSIDE}};
  for (const auto& p : points) {
    DWORD hit = 99;
    EXPECT_EQ(view_->QueryHitPoint(DVASPECT_CONTENT, &bounds, p.point, 0, &hit), S_OK);
    EXPECT_EQ(hit, p.hit) << p.point.x << "," << p.point.y;
  }
  DWORD hit = 99;
  EXPECT_EQ(view_->QueryHitPoint(DVASPECT_ICON, &bounds, POINT{60, 30}, 0, &hit), E_FAIL);
  EXPECT_EQ(view_->QueryHitPoint(DVASPECT_THUMBNAIL, &bounds, POINT{60, 30}, 0, &hit), E_FAIL);

  SIZEL size = {};
  EXPECT_EQ(view_->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size), S_OK);
  EXPECT_EQ(size.cx, 5080);
  EXPECT_EQ(size.cy, 5080);
  DVEXTENTINFO info = {sizeof(info), DVEXTENT_CONTENT, {0, 0}};
  size = SIZEL{};
  EXPECT_EQ(view_->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, &size), S_OK);
  EXPECT_EQ(size.cx, 5080);
  auto object = Query<IOleObject>(control_.get(), IID_IOleObject);
  size = SIZEL{};
  EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cy, 5080);
  EXPECT_EQ(Draw(nullptr, RECTL{0, 0, 1, 1}), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(BothControls, ControlView, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<ViewCase>& info) {
                           return info.index == 0 ? std::string("QuorWordCtrl") : std::string("QuorSetupCtrl");
                         });

}  // namespace
