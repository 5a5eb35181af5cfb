// The thermogram view with annotations over it, shown offscreen and saved as a gallery picture:
// a horizontal ruler that calibrates the document, a measure line and a measure angle, a spot with
// its label, an arrow and a note.
#include "korvalis/document/ThermoView.h"

#include "basalt/CoordinateSystem.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/analysis/MeasureObj.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/view/GalleryViewScene.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
TEST(AnnotationGallery, RulerMeasuresLabelArrowAndNoteOverTheView)
{
    test::GalleryViewScene scene("AnnotationGalleryTest");
    ThermoView* view = scene.view;
    ThermoDoc* doc = scene.doc;
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetThermo(), nullptr);

    AnaObjectOwner* owner = doc->GetAnaObjectOwner();
    AnalysisObjects* objects = doc->GetAnalysisObjects();
    CCoordinateSystem* system = owner->GetCoordinateSystem();
    ASSERT_NE(system, nullptr);

    // The ruler along the bottom stands for 80 mm over 200 pixels and calibrates the document.
    auto* ruler = new AnaRulerObj(owner, e_RulerHorizontal, CRect(20, 220, 221, 221));
    ruler->SetIndex(0);
    ruler->SetUnit(CCoordinateSystem::unitMillimeter);
    ASSERT_TRUE(ruler->SetLength(80));
    ruler->SetAxisRole(AnaRulerObj::roleBoth);
    objects->AddObject(ruler);
    ASSERT_TRUE(system->SetCoordinateSystem(ruler->GetSegment(), 80, CCoordinateSystem::unitMillimeter));

    auto* line = new CMeasureLineObj(owner, CRect(30, 30, 131, 81));
    line->SetIndex(0);
    objects->AddObject(line);
    EXPECT_NEAR(std::hypot(100.0, 50.0) * 0.4, line->GetValue(), 1e-9);

    auto* angle = new CMeasureAngleObj(owner, CRect(60, 170, 61, 171));
    angle->SetEndPoints(POINT{60, 170}, POINT{140, 170});
    angle->SetIndex(1);
    CPoint armEnd;
    doc->ImageToViewPoint(armEnd, CPoint(110, 120));
    angle->AddPoint(armEnd);
    objects->AddObject(angle);
    EXPECT_NEAR(45.0, angle->GetAngle(), 1e-9);

    auto* spot = new AnaPointObj(owner, 0, POINT{250, 60});
    objects->AddObject(spot);
    spot->UpdateGeometry(doc->GetImageRect());
    spot->PrepareCalculation(doc->GetThermo());
    spot->Calculate(doc->GetThermo());
    auto* label = new AnaLabelObj(owner, spot);
    label->SetCaption("Spot");
    objects->AttachLabel(spot, label);
    objects->AddObject(label);
    label->Refresh();
    // Below the spot's own caption.
    ASSERT_TRUE(label->Move(label->GetRect(), CPoint(0, 0), CPoint(-60, 25)));

    auto* arrow = new DrawArrowObj(owner, CPoint(180, 200));
    arrow->SetEndPoints(POINT{180, 200}, POINT{230, 150});
    arrow->SetIndex(0);
    arrow->SetWidth(3);
    objects->AddObject(arrow);

    auto* note = new DrawBoxObj(owner, e_DrawText, CPoint(0, 0));
    note->SetShapeRect(CRect(220, 110, 300, 140));
    note->SetIndex(0);
    note->SetLineWidth(2);
    objects->AddObject(note);
    for (AnaObject* object : objects->GetObjects())
        object->OnAdded();

    const QImage shown = scene.Show("annotations-over-the-view.png");
    ASSERT_FALSE(shown.isNull());

    const CPoint scroll = view->GetDeviceScrollPosition();
    const auto shownAt = [&](const CPoint& image)
    {
        CPoint p;
        doc->ImageToViewPoint(p, image);
        return QPoint(p.x - scroll.x, p.y - scroll.y);
    };
    const auto isRed = [&](const QPoint& p)
    {
        const QColor c = shown.pixelColor(p);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // The note's red frame along its top edge, the arrow's red stroke halfway along it.
    int redOnFrame = 0;
    for (int x = 230; x < 290; ++x)
        redOnFrame += isRed(shownAt(CPoint(x, 110))) ? 1 : 0;
    EXPECT_GT(redOnFrame, 50) << "the note's frame";
    EXPECT_TRUE(isRed(shownAt(CPoint(205, 175)))) << "the arrow's stroke";
    // The note's inside is the image lightened by half-transparent white, not the image itself.
    const QColor inside = shown.pixelColor(shownAt(CPoint(226, 136)));
    const QColor outside = shown.pixelColor(shownAt(CPoint(226, 146)));
    EXPECT_GT(inside.lightness(), outside.lightness());
}
} // namespace
