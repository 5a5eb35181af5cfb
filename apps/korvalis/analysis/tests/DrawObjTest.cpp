// Drawn arrows and boxes: which arrowheads show, the box and text geometry, the records with their
// defaults and the clamping of absurd stored values, drawing and hit testing.
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"

#include "TestObjectOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
std::string Text(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    return std::string(out.GetString().GetString());
}

std::unique_ptr<AnaObject> Read(AnaObjectOwner* owner, const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(text.c_str(), "test");
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, &in, object);
    return object;
}
} // namespace

TEST(DrawArrowObj, HeadsNeedSixWidthsOfSegmentAndShortTwoVertexArrowsKeepOnlyTheEndHead)
{
    struct Case
    {
        std::vector<POINT> vertices;
        int width;
        int style;
        bool start, end;
    };
    const Case cases[] = {
        // Width 2: the last segment needs 12 pixels.
        {{{0, 0}, {0, 30}, {11, 30}}, 2, DrawArrowObj::e_ArrowEnd, false, false},
        {{{0, 0}, {0, 30}, {12, 30}}, 2, DrawArrowObj::e_ArrowEnd, false, true},
        // The start head sits on the first segment.
        {{{0, 0}, {0, 11}, {40, 11}}, 2, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {0, 12}, {40, 12}}, 2, DrawArrowObj::e_ArrowStart, true, false},
        // Two vertices with both heads: below 24 pixels only the end head.
        {{{0, 0}, {20, 0}}, 2, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {24, 0}}, 2, DrawArrowObj::e_ArrowBoth, true, true},
        {{{0, 0}, {20, 0}}, 2, DrawArrowObj::e_ArrowStart, true, false},
        {{{0, 0}, {40, 0}}, 2, DrawArrowObj::e_ArrowNone, false, false},
        // Lengths along a diagonal: 3-4-5.
        {{{0, 0}, {36, 48}}, 10, DrawArrowObj::e_ArrowEnd, false, true},
        {{{0, 0}, {36, 48}}, 11, DrawArrowObj::e_ArrowEnd, false, false},
        {{{0, 0}, {36, 48}}, 6, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {36, 48}}, 5, DrawArrowObj::e_ArrowBoth, true, true},
        {{{0, 0}, {5, 5}}, 1, DrawArrowObj::e_ArrowEnd, false, true},
        {{{3, 3}}, 1, DrawArrowObj::e_ArrowBoth, false, false},
    };
    for (const Case& c : cases)
    {
        const DrawArrowObj::Heads heads = DrawArrowObj::DecideHeads(c.vertices, c.width, c.style);
        EXPECT_EQ(c.start, heads.start) << c.vertices.back().x << "," << c.vertices.back().y << " w" << c.width;
        EXPECT_EQ(c.end, heads.end) << c.vertices.back().x << "," << c.vertices.back().y << " w" << c.width;
    }
}

TEST(DrawBoxObj, GeometryRunsThroughPixelCentresAndTheEllipseTextFitsInside)
{
    test::TestObjectOwner owner;
    DrawBoxObj rect(&owner, e_DrawRect, CPoint(0, 0));
    rect.SetShapeRect(CRect(10, 20, 51, 41));
    float x, y, w, h;
    rect.GetBoxGeometry(x, y, w, h);
    EXPECT_FLOAT_EQ(10.5f, x);
    EXPECT_FLOAT_EQ(20.5f, y);
    EXPECT_FLOAT_EQ(40.0f, w);
    EXPECT_FLOAT_EQ(20.0f, h);
    rect.SetLineWidth(3);
    rect.GetTextRect(x, y, w, h);
    EXPECT_FLOAT_EQ(13.5f, x);
    EXPECT_FLOAT_EQ(34.0f, w);
    EXPECT_FLOAT_EQ(14.0f, h);
    rect.SetLineWidth(20);
    rect.GetTextRect(x, y, w, h);
    EXPECT_EQ(0.0f, w) << "a frame wider than the box leaves no text room";
    EXPECT_EQ(0.0f, h);

    DrawBoxObj ellipse(&owner, e_DrawEllipse, CPoint(0, 0));
    ellipse.SetShapeRect(CRect(0, 0, 103, 53));
    ellipse.GetBoxGeometry(x, y, w, h);
    EXPECT_FLOAT_EQ(101.0f, w) << "one less than the rectangle";
    EXPECT_FLOAT_EQ(51.0f, h);
    ellipse.SetLineWidth(1);
    ellipse.GetTextRect(x, y, w, h);
    // The frame takes 1 on each side (99 x 49), then the inscribed rectangle of that aspect.
    EXPECT_NEAR(99.0 / 1.4142135, w, 1e-4);
    EXPECT_NEAR(49.0 / 1.4142135, h, 1e-4);
    EXPECT_NEAR(1.5 + 49.5, x + w / 2, 1e-4) << "centred in the ellipse";
    EXPECT_NEAR(1.5 + 24.5, y + h / 2, 1e-4);
    // Its corners lie on the ellipse.
    const double cx = 1.5 + 49.5, cy = 1.5 + 24.5, a = 49.5, b = 24.5;
    EXPECT_NEAR(1.0, (x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (b * b), 1e-4);

    DrawBoxObj dot(&owner, e_DrawEllipse, CPoint(5, 5));
    dot.GetBoxGeometry(x, y, w, h);
    EXPECT_EQ(0.0f, w) << "negative sizes become 0";
    EXPECT_EQ(0.0f, h);
}

TEST(DrawObjects, RecordsRoundTripAndMissingKeysGetTheDefaults)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(3, 4));
    arrow.SetEndPoints(POINT{3, 4}, POINT{40, 9});
    arrow.SetLineStyle(DrawArrowObj::e_LineStraight);
    arrow.SetWidth(7);
    arrow.SetArrowStyle(DrawArrowObj::e_ArrowBoth);
    arrow.SetColor(0x8011AA22u);
    const std::string arrowText = Text(arrow);
    // Keys in their order after the base's.
    const size_t l = arrowText.find("line_style"), s = arrowText.find("arrow_style"), w = arrowText.find("width"),
                 c = arrowText.find("color");
    ASSERT_NE(std::string::npos, l);
    EXPECT_LT(arrowText.find("position"), l);
    EXPECT_LT(l, s);
    EXPECT_LT(s, w);
    EXPECT_LT(w, c);
    std::unique_ptr<AnaObject> read = Read(&owner, arrowText);
    auto* arrowBack = dynamic_cast<DrawArrowObj*>(read.get());
    ASSERT_NE(nullptr, arrowBack);
    EXPECT_EQ(DrawArrowObj::e_LineStraight, arrowBack->GetLineStyle());
    EXPECT_EQ(7, arrowBack->GetWidth());
    EXPECT_EQ(DrawArrowObj::e_ArrowBoth, arrowBack->GetArrowStyle());
    EXPECT_EQ(0x8011AA22u, arrowBack->GetColor());
    EXPECT_EQ(arrow.GetPoints().size(), arrowBack->GetPoints().size());
    EXPECT_EQ(arrowText, Text(*arrowBack));

    for (int type : {e_DrawRect, e_DrawEllipse, e_DrawText})
    {
        DrawBoxObj box(&owner, type, CPoint(0, 0));
        box.SetShapeRect(CRect(4, 5, 30, 20));
        box.SetText("two\nlines");
        box.SetTextScale(2.25);
        box.SetLineWidth(0);
        box.SetTextColor(0xFF102030u);
        box.SetLineColor(0x40506070u);
        box.SetFillColor(0x01FFFFFFu);
        const std::string text = Text(box);
        EXPECT_LT(text.find("text_scale"), text.find("line_width")) << type;
        EXPECT_LT(text.find("line_width"), text.find("text_color"));
        EXPECT_LT(text.find("text_color"), text.find("line_color"));
        EXPECT_LT(text.find("line_color"), text.find("fill_color"));
        read = Read(&owner, text);
        auto* back = dynamic_cast<DrawBoxObj*>(read.get());
        ASSERT_NE(nullptr, back) << type;
        EXPECT_EQ(type, back->GetType());
        EXPECT_EQ(CString("two\nlines"), back->GetText());
        EXPECT_DOUBLE_EQ(2.25, back->GetTextScale());
        EXPECT_EQ(0, back->GetLineWidth());
        EXPECT_EQ(0xFF102030u, back->GetTextColor());
        EXPECT_EQ(0x40506070u, back->GetLineColor());
        EXPECT_EQ(0x01FFFFFFu, back->GetFillColor());
        EXPECT_EQ(CRect(4, 5, 30, 20), back->GetRect());
        EXPECT_EQ(text, Text(*back));
    }

    // A note stored without its own keys reads back with the note's defaults, a rectangle with an
    // empty text; loading into an existing object starts from the defaults too.
    DrawBoxObj note(&owner, e_DrawText, CPoint(0, 0));
    note.SetShapeRect(CRect(0, 0, 20, 10));
    std::string bare = Text(note);
    for (const char* key : {"text", "text_scale", "line_width", "text_color", "line_color", "fill_color"})
    {
        const size_t at = bare.find(std::string("\t") + key + " ");
        ASSERT_NE(std::string::npos, at) << key;
        bare.erase(at, bare.find('\n', at) - at + 1);
    }
    read = Read(&owner, bare);
    auto* noteBack = dynamic_cast<DrawBoxObj*>(read.get());
    ASSERT_NE(nullptr, noteBack);
    EXPECT_EQ(CString("Note"), noteBack->GetText());
    EXPECT_EQ(DrawBoxObj::kNoteFillColor, noteBack->GetFillColor());
    EXPECT_EQ(1, noteBack->GetLineWidth());
    DrawBoxObj plain(&owner, e_DrawRect, CPoint(0, 0));
    EXPECT_EQ(CString(), plain.GetText());
    EXPECT_EQ(DrawBoxObj::kDefaultFillColor, plain.GetFillColor());
    noteBack->SetLineWidth(9);
    noteBack->SetText("changed");
    CIStreamText in;
    in.OpenFromString(bare.c_str(), "test");
    noteBack->ReadInto(&in);
    EXPECT_EQ(1, noteBack->GetLineWidth());
    EXPECT_EQ(CString("Note"), noteBack->GetText());
}

TEST(DrawObjects, AbsurdStoredValuesAreClampedToTheDialogsRanges)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(0, 0));
    arrow.SetEndPoints(POINT{0, 0}, POINT{30, 0});
    const std::string arrowText = Text(arrow);
    for (const auto& [value, expected] :
         {std::pair{"-5", 1}, std::pair{"0", 1}, std::pair{"21", 20}, std::pair{"2147483647", 20}})
    {
        std::string text = arrowText;
        const size_t at = text.find("width int {2}");
        ASSERT_NE(std::string::npos, at) << text;
        text.replace(at, 13, std::string("width int {") + value + "}");
        std::unique_ptr<AnaObject> read = Read(&owner, text);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(expected, static_cast<DrawArrowObj*>(read.get())->GetWidth()) << value;
    }

    DrawBoxObj box(&owner, e_DrawRect, CPoint(0, 0));
    box.SetShapeRect(CRect(0, 0, 20, 10));
    const std::string boxText = Text(box);
    std::vector<std::pair<std::string, std::string>> edits = {
        {"text_scale", "1e300"}, {"text_scale", "-3"}, {"text_scale", "0"}, {"line_width", "-1"}, {"line_width", "99"}};
    const double scales[] = {5.0, 0.1, 0.1, 1.0, 1.0};
    const int widths[] = {1, 1, 1, 0, 20};
    for (size_t i = 0; i < edits.size(); ++i)
    {
        std::string text = boxText;
        const size_t at = text.find("\t" + edits[i].first + " ");
        ASSERT_NE(std::string::npos, at);
        const size_t open = text.find('{', at), close = text.find('}', at);
        text.replace(open + 1, close - open - 1, edits[i].second);
        std::unique_ptr<AnaObject> read = Read(&owner, text);
        ASSERT_NE(nullptr, read) << text;
        auto* back = static_cast<DrawBoxObj*>(read.get());
        EXPECT_DOUBLE_EQ(scales[i], back->GetTextScale()) << edits[i].first << " " << edits[i].second;
        EXPECT_EQ(widths[i], back->GetLineWidth()) << edits[i].first << " " << edits[i].second;
    }
}
} // namespace quarnet
