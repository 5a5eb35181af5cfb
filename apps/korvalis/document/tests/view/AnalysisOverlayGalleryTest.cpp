// The thermogram view with analysis objects over it, shown offscreen and saved as a gallery
// picture: a profile drawing its values beside itself, a cross profile and an ellipse area whose
// own mask leaves out the colder half, hatched with the mask's text.
#include "korvalis/document/ThermoView.h"

#include "afx/FrameWnd.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/analysis/PixelMask.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
constexpr UINT IDR_OVERLAY = 7311;

class OverlayDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(OverlayDoc)
};
IMPLEMENT_DYNCREATE(OverlayDoc, CDocument)

class OverlayFrame : public CFrameWnd, public IThermoViewFrame
{
    DECLARE_DYNCREATE(OverlayFrame)
public:
    void ShowPixelInfo(ThermoDoc*, const CPoint&, bool) override {}
    void UpdatePixelInfoFromCursor(ThermoDoc*) override {}
    void PlaceInitially() override {}
};
IMPLEMENT_DYNCREATE(OverlayFrame, CFrameWnd)

class OverlayApp : public CWinApp
{
public:
    OverlayApp() : CWinApp("AnalysisOverlayGalleryTest") {}
};

TEST(AnalysisOverlayGallery, ProfileCrossAndHatchedAreaOverTheView)
{
    test::ScopedQuarnetRoot root;
    OverlayApp app;
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    afx::RegisterStrings(nullptr, {{IDR_OVERLAY, "Overlay\nOverlay\nOverlay\n\n\n\n"}});
    app.AddDocTemplate(new CSingleDocTemplate(IDR_OVERLAY, RUNTIME_CLASS(OverlayDoc), RUNTIME_CLASS(OverlayFrame),
                                              RUNTIME_CLASS(ThermoView)));
    app.OnFileNew();
    auto* frame = dynamic_cast<OverlayFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ThermoView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    ThermoDoc* doc = view->GetThermoDocument();
    ASSERT_NE(doc, nullptr);
    view->SetFitToWindow(false);
    frame->MoveWindow(0, 0, 420, 340);
    frame->ShowWindow(SW_SHOW);
    doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
    afx::PumpPending();
    CThermo* thermo = doc->GetThermo();
    ASSERT_NE(thermo, nullptr);
    ASSERT_NE(thermo->m_temperatures, nullptr);

    AnaObjectOwner* owner = doc->GetAnaObjectOwner();
    auto* profile = new AnaProfObj(owner, 0, e_ProfLine, CRect(0, 0, 1, 1));
    profile->SetEndPoints(POINT{15, 40}, POINT{105, 225});
    profile->SetShowOnImageProfile(true);
    profile->SetStateBit(AnaObject::e_StateComplete, true); // drawn to its end, as a tool leaves it
    auto* cross = new CProfCrossObj(owner, POINT{250, 60});
    auto* area = new AnaHistObj(owner, 0, e_HistEllipse, CRect(130, 70, 300, 220));
    double lo = 0, hi = 0;
    ASSERT_TRUE(thermo->CalculateMinMax(lo, hi, 1));
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI());
    range->SetLimits(thermo, PixelMaskRangeOI::kLower, (lo + hi) / 2, hi, 1);
    area->SetPixelMask(range);
    AnalysisObjects* objects = doc->GetAnalysisObjects();
    for (AnaObject* object : std::initializer_list<AnaObject*>{profile, cross, area})
    {
        objects->AddObject(object);
        object->UpdateGeometry(doc->GetImageRect());
        object->PrepareCalculation(thermo);
        object->Calculate(thermo);
    }
    EXPECT_TRUE(area->HasMaskedRegion());
    EXPECT_TRUE(area->TestState(AnaObject::e_StateMasked));
    view->Invalidate();
    afx::PumpPending();

    QWidget* widget = afx::detail::WidgetOf(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage shown = widget->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(shown.save(QString(QUARNET_GALLERY_DIR) + "/analysis-profile-cross-hatched-area.png", "PNG"));

    // The hatching lies over the warmer (lower right) half of the ellipse only: along a row
    // through the area's middle, hatch-coloured pixels are found right of the centre, not left.
    auto hatched = [&](int from, int to, int y)
    {
        int count = 0;
        for (int x = from; x < to; ++x)
            count += (shown.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return count;
    };
    CPoint centre;
    doc->ImageToViewPoint(centre, CPoint(215, 170));
    const CPoint scroll = view->GetDeviceScrollPosition();
    const int y = centre.y - scroll.y;
    EXPECT_GT(hatched(centre.x - scroll.x, centre.x - scroll.x + 60, y), 0);
    // Row 100 of the image crosses the ellipse from column 147; up to column 178 it is colder than
    // the limit.
    CPoint from, to;
    doc->ImageToViewPoint(from, CPoint(152, 100));
    doc->ImageToViewPoint(to, CPoint(178, 100));
    EXPECT_EQ(hatched(from.x - scroll.x, to.x - scroll.x, from.y - scroll.y), 0);

    app.CloseAllDocuments(TRUE);
    if (app.m_pMainWnd)
        app.m_pMainWnd->DestroyWindow();
    afx::PumpPending();
}
} // namespace
