// The program's GDI styler and the contour drawing of analysis objects.
#include "korvalis/document/GraphicRepository.h"

#include "gdi/RecordingBackend.h"

#include <gtest/gtest.h>

using quarnet::CGdiStyler;
using quarnet::GraphicRepository;
using quarnet::gdi::Primitive;

// Asks GetInstalled first, because Instance also answers with a built-in default when nothing is
// installed and could not reveal a missing repository.
TEST(GraphicRepository, IsTheStylerInstanceBeforeAnythingDraws)
{
    // Installed while static objects were made; installing again keeps the one instance.
    ASSERT_NE(CGdiStyler::GetInstalled(), nullptr);
    EXPECT_EQ(CGdiStyler::Instance(), CGdiStyler::GetInstalled());
    EXPECT_EQ(GraphicRepository::Install(), CGdiStyler::GetInstalled());
}

TEST(GraphicRepository, DestroyingTheInstalledRepositoryLeavesNoDanglingStyler)
{
    // Remembered so that it can be put back at the end; without that, later tests in this process
    // would run on the default styler.
    CGdiStyler* program = CGdiStyler::GetInstalled();
    {
        GraphicRepository local;
        CGdiStyler::SetInstance(&local);
        EXPECT_EQ(CGdiStyler::Instance(), &local);
    }
    // The destructor of local has to clear the installed pointer, which would otherwise refer to a
    // dead stack object.
    EXPECT_EQ(CGdiStyler::GetInstalled(), nullptr);
    EXPECT_NE(CGdiStyler::Instance(), nullptr); // the built-in default answers meanwhile
    CGdiStyler::SetInstance(program);
}

TEST(GraphicRepository, ContourColours)
{
    EXPECT_EQ(GraphicRepository::GetContourColor(true), 0xCCCCCCu);
    EXPECT_EQ(GraphicRepository::GetContourColor(false), 0xFFFFFFu);
    EXPECT_EQ(GraphicRepository::GetContourShadowColor(), 0x7F7F7Fu);

    CPen pen;
    ASSERT_TRUE(GraphicRepository::CreateContourHatchedPen(pen, 3.0, true));
    // GetObject fills an EXTLOGPEN only for a pen made as an extended one, so reading these fields
    // also depends on how the pen was created.
    EXTLOGPEN lp{};
    ASSERT_GT(GetObject(pen.m_hObject, sizeof(lp), &lp), 0);
    EXPECT_EQ(lp.elpColor, 0xCCCCCCu);
    EXPECT_EQ(lp.elpWidth, static_cast<DWORD>(CGdiStyler::Instance()->GetContourPenWidth(3.0)));
    // The style word also carries type, cap and join bits; the mask leaves the dash pattern.
    EXPECT_EQ(lp.elpPenStyle & PS_STYLE_MASK, static_cast<DWORD>(PS_DASH));
}

TEST(GraphicRepository, ContourShapesUseAPenOfTheirOwnAndGiveTheOldOneBack)
{
    CDC dc;
    dc.Attach(quarnet::gdi::CreateRecordingDC(200, 200));
    HGDIOBJ before = GetCurrentObject(dc, OBJ_PEN);
    // Contour functions change the pen only, so the null brush chosen here must show up in the
    // recorded rectangle.
    dc.SelectStockObject(NULL_BRUSH);
    const POINT poly[3] = {{1, 1}, {50, 5}, {9, 40}};
    struct Case
    {
        double scale;
        // The pen width follows the scale up to a limit: 1 gives 1, 4 gives 4, but 100 gives just
        // 8.
        int width;
    } cases[] = {{1.0, 1}, {4.0, 4}, {100.0, 8}};
    for (const Case& c : cases)
    {
        auto* rec = quarnet::gdi::RecordingOf(dc);
        // Emptied for each scale, so that exactly the four shapes drawn below are counted.
        rec->Clear();
        GraphicRepository::DrawContourLine(&dc, POINT{0, 0}, POINT{20, 10}, c.scale);
        GraphicRepository::DrawContourPolyline(&dc, poly, 3, c.scale);
        GraphicRepository::DrawContourRectangle(&dc, RECT{10, 10, 60, 40}, c.scale);
        GraphicRepository::DrawContourEllipse(&dc, RECT{70, 10, 120, 40}, c.scale);
        ASSERT_EQ(rec->Primitives().size(), 4u);
        // A single contour line is recorded as a polyline too, hence the same kind twice.
        const Primitive::Kind kinds[] = {Primitive::Kind::Polyline, Primitive::Kind::Polyline,
                                         Primitive::Kind::Rectangle, Primitive::Kind::Ellipse};
        for (size_t i = 0; i < 4; ++i)
        {
            const Primitive& p = rec->Primitives()[i];
            EXPECT_EQ(p.kind, kinds[i]);
            EXPECT_EQ(p.pen.color, 0u);
            EXPECT_EQ(p.pen.style, PS_SOLID);
            EXPECT_EQ(p.pen.width, c.width) << c.scale;
            if (p.kind == Primitive::Kind::Rectangle)
            {
                EXPECT_EQ(p.brush.style, static_cast<UINT>(BS_NULL)); // the brush the context holds
            }
        }
        // Compares the handle itself: the earlier pen has to be selected again after the four
        // calls, as a context must not keep a pen that is about to be deleted.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), before);
    }
    // Nothing to draw and no context: nothing happens.
    GraphicRepository::DrawContourPolyline(&dc, poly, 1, 1.0);
    // One point makes no polyline and a null context offers nowhere to draw; both calls must
    // simply return.
    GraphicRepository::DrawContourLine(nullptr, POINT{0, 0}, POINT{1, 1}, 1.0);
}
