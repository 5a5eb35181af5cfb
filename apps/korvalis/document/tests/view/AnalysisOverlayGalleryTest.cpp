// The thermogram view with analysis objects over it, shown offscreen and saved as a gallery
// picture: a profile drawing its values beside itself, a cross profile and an ellipse area whose
// own mask leaves out the colder half, hatched with the mask's text.
#include "korvalis/document/ThermoView.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/analysis/PixelMask.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/view/GalleryViewScene.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
TEST(AnalysisOverlayGallery, ProfileCrossAndHatchedAreaOverTheView)
{
    test::GalleryViewScene scene("AnalysisOverlayGalleryTest");
    ThermoView* view = scene.view;
    ThermoDoc* doc = scene.doc;
    ASSERT_NE(doc, nullptr);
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
    const QImage shown = scene.Show("analysis-profile-cross-hatched-area.png");
    ASSERT_FALSE(shown.isNull());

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
}
} // namespace
