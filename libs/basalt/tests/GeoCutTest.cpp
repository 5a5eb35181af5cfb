// The image transform for points in doubles, cutting segments at boxes and splitting word lists.
#include "basalt/GeoCut.h"
#include "basalt/ImageTransformGeo.h"

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;

// Builds a transform from its matrix, offset and scale; 4 and 1 enlarge four times.
ImageTransform Transform(int m11, int m12, int m21, int m22, CPoint offset, int numerator, int denominator)
{
    ImageTransform t;
    t.m_m11 = m11;
    t.m_m12 = m12;
    t.m_m21 = m21;
    t.m_m22 = m22;
    t.m_offset = offset;
    t.SetScale(numerator, denominator);
    return t;
}

// For whole pixels the mapping in doubles must match ImageToView exactly, under turns, mirroring
// and scale. The way back may involve a division, for example by 3, so it is compared with a
// tolerance.
TEST(ImageTransformGeo, AgreesWithTheIntegerMappingAndGoesBack)
{
    const ImageTransform transforms[] = {
        Transform(1, 0, 0, 1, CPoint(0, 0), 1, 1),   Transform(0, 1, -1, 0, CPoint(-10, 4), 3, 1),
        Transform(-1, 0, 0, 1, CPoint(5, -6), 2, 1), Transform(0, -1, -1, 0, CPoint(3, 3), 1, 1),
    };
    for (const ImageTransform& t : transforms)
        for (const CPoint p : {CPoint(0, 0), CPoint(7, -3), CPoint(-20, 41)})
        {
            const CGeoPoint view = ImageGeo2View(&t, CGeoPoint(p.x, p.y), ImageTransform::kMapAll);
            const CPoint expected = t.ImageToView(p, ImageTransform::kMapAll);
            EXPECT_EQ(CGeoPoint(expected.x, expected.y), view) << t.m_m11 << t.m_m12 << " " << p.x << "," << p.y;
            const CGeoPoint back = View2ImageGeo(&t, view, ImageTransform::kMapAll);
            EXPECT_NEAR(p.x, back.x, 1e-9);
            EXPECT_NEAR(p.y, back.y, 1e-9);
        }
    // Between pixels nothing is rounded.
    const ImageTransform zoom = Transform(1, 0, 0, 1, CPoint(0, 0), 4, 1);
    EXPECT_EQ(CGeoPoint(10, 2), ImageGeo2View(&zoom, CGeoPoint(2.5, 0.5), ImageTransform::kMapAll));
    // Half the width of an enlarged pixel: at four times, 4 / 2 = 2.
    EXPECT_EQ(2, PixelCenterShift(&zoom));
    // No transform, or one switched off: unchanged.
    ImageTransform off = zoom;
    // The scale of 4 is still set, so this shows that the switch alone disables the mapping.
    off.m_transform = FALSE;
    EXPECT_EQ(CGeoPoint(2.5, 0.5), ImageGeo2View(&off, CGeoPoint(2.5, 0.5), ImageTransform::kMapAll));
    EXPECT_EQ(CGeoPoint(2.5, 0.5), View2ImageGeo(nullptr, CGeoPoint(2.5, 0.5), ImageTransform::kMapAll));
    EXPECT_EQ(0, PixelCenterShift(nullptr));
}

// Cut moves a start that lies inside the box to the point where the segment leaves it, and keeps
// the far end. From (5, 5) to (5, -15) the top edge y = 0 is crossed at (5, 0). A segment that
// never leaves shrinks to its end point, with length zero.
TEST(GeoCut, KeepsThePartOutsideTheBox)
{
    const CGeoRect box(0, 0, 10, 10);
    const struct
    {
        CGeoSegment in, out;
    } cases[] = {
        {{{5, 5}, {25, 5}}, {{10, 5}, {25, 5}}},    // out through the right edge
        {{{5, 5}, {5, -15}}, {{5, 0}, {5, -15}}},   // through the top
        {{{5, 5}, {15, 15}}, {{10, 10}, {15, 15}}}, // through the corner
        {{{20, 5}, {30, 5}}, {{20, 5}, {30, 5}}},   // starts outside: unchanged
        {{{2, 2}, {8, 8}}, {{8, 8}, {8, 8}}},       // wholly inside: the end alone
    };
    for (const auto& c : cases)
    {
        const CGeoSegment cut = Cut(c.in, box);
        EXPECT_EQ(c.out.a, cut.a) << c.in.b.x << "," << c.in.b.y;
        EXPECT_EQ(c.out.b, cut.b) << c.in.b.x << "," << c.in.b.y;
    }
}

// The position is passed by reference and carries the walk from call to call. An empty word
// between two commas and a call at the end both return "", so only comparing the position with the
// text length tells them apart.
TEST(GeoCut, NextWordWalksTheListAndStopsAtItsEnd)
{
    const CString text = "max,,min";
    int pos = 0;
    EXPECT_EQ("max", GetNextWord(text, pos, ','));
    EXPECT_EQ("", GetNextWord(text, pos, ','));
    EXPECT_EQ("min", GetNextWord(text, pos, ','));
    EXPECT_EQ(text.GetLength(), pos);
    EXPECT_EQ("", GetNextWord(text, pos, ','));
    EXPECT_EQ(text.GetLength(), pos);
    // A negative position counts as the start of the text.
    pos = -3;
    EXPECT_EQ("max", GetNextWord(text, pos, ','));
}
} // namespace
