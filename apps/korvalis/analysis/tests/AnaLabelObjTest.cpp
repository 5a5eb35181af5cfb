/*
 * Checks how an analysis label lays out its text box, cuts its arrow, reacts to dragging, travels
 * through streams and takes its look from the profile. A Scene joins a LabelOwner to one Target,
 * and the label under test reaches that target through the owner. The target's public fields
 * decide which properties exist, where the box goes and where the anchor lands, so a test fills
 * them before it builds the label. Where a test alters the target later, it follows with a setter
 * or OnAppMessage to make the label look again. Expected sizes are measured with the label's own
 * font instead of being written as numbers.
 */
#include "korvalis/analysis/AnaLabelObj.h"

#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/StreamMemory.h"
#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "korvalis/analysis/tests/TestClasses.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnet
{
namespace
{
// An object with chosen properties whose nearest point to any image point is that point clamped
// into its rectangle (corners included), and which wants its label box at a chosen place.
class Target : public AnaObject
{
public:
    Target(AnaObjectOwner* owner, const CRect& rect) : AnaObject(owner, 0, e_HistRect, rect)
    {
        // Marks the object as finished from the start, because no test drags it into shape first.
        SetStateBit(e_StateComplete, true);
    }
    std::vector<AnaObjectPropertyInfo> properties;
    CRect labelPlace{93, 95, 107, 105};
    int margin = 0;

    // The ids come out in the order of the properties vector, and the tests expect a new label to
    // list them in that same order. Clearing first keeps ids from an earlier call out of the
    // result.
    void GetPropertyIds(std::vector<CString>& ids) override
    {
        ids.clear();
        for (const auto& p : properties)
            ids.push_back(p.id);
    }
    // A linear search that returns a copy of the first match. For an unknown id, such as "alarm",
    // it returns false and leaves info untouched.
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override
    {
        for (const auto& p : properties)
            if (p.id == id)
            {
                info = p;
                return true;
            }
        return false;
    }
    // Clamps each axis on its own. With the rectangle (10, 10, 20, 20), the point (100, 120) gives
    // (20, 20). The right and bottom edges count as reachable, so a rectangle of zero size gives
    // its single point. The rectangle must be normalized, as std::clamp needs its lower bound not
    // to exceed the upper one.
    void GetNearestPoint(const CGeoPoint& p, AnaObjectAnchor& anchor) override
    {
        anchor.point = CGeoPoint(std::clamp<double>(p.x, m_rect.left, m_rect.right),
                                 std::clamp<double>(p.y, m_rect.top, m_rect.bottom));
        anchor.margin = margin;
        anchor.pixelCenter = false;
    }
    // Moves the box by the distance between the two centres and keeps its size. Only the centre of
    // labelPlace matters, which is (100, 100) by default, so a label with text is centred there
    // too.
    void PlaceLabelRect(CRect& rect) override
    {
        rect.OffsetRect(labelPlace.CenterPoint() - rect.CenterPoint());
    }
    CPoint GetCenter() const override { return m_rect.CenterPoint(); }
};

AnaObjectPropertyInfo Property(const char* id, const char* caption, const CComVariant& value, unsigned flags,
                               const char* unit = "")
{
    AnaObjectPropertyInfo p;
    p.id = id;
    p.caption = caption;
    p.shortCaption = caption;
    p.value = value;
    p.flags = flags;
    p.unit = unit;
    return p;
}

// The owner, over a picture of 400 x 300 that holds every label's box, ties every label to its one target and
// records deletions.
class LabelOwner : public test::PlainObjectOwner
{
public:
    LabelOwner() : PlainObjectOwner(400, 300) {}
    AnaObject* target = nullptr;
    CReferenceTemperature reference;
    std::vector<std::vector<AnaObject*>> deleted;

    // Any pointer other than the target counts as a label of it, so labels need no registration
    // with this owner. The target itself gets null, as it labels nothing.
    AnaObject* GetLabeledObject(AnaObject* label) override { return label == target ? nullptr : target; }
    bool IsLabelOf(AnaObject* object, AnaObject* label) override { return object && object == target && label; }
    const CReferenceTemperature* GetReferenceTemperature() override { return &reference; }
    // Keeps a copy of each list and deletes nothing. The tests still own the objects through their
    // smart pointers, and the number of entries in deleted is the number of calls.
    void DeleteObjects(const std::vector<AnaObject*>& list) override { deleted.push_back(list); }
};

struct Scene
{
    Scene(const CRect& targetRect = CRect(10, 10, 20, 20))
    {
        // The DPI lives in a process-wide singleton, so it is set in each scene before any label
        // is built. The pixel figures below hold for 96 DPI.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        target = std::make_unique<Target>(&owner, targetRect);
        owner.target = target.get();
    }
    // Text extent with the label's font.
    CSize Extent(const AnaLabelObj& label, const CString& text)
    {
        // The font is selected only for the measurement and the previous one put back, so the
        // owner's shared device context is left as it was found.
        CDC* dc = owner.MeasuringDC();
        CFont* old = dc->SelectObject(label.GetFont());
        const CSize size = dc->GetTextExtent(text);
        dc->SelectObject(old);
        return size;
    }
    // The owner is declared before the target, so it is built first and destroyed last. The target
    // is constructed with a pointer to it.
    LabelOwner owner;
    std::unique_ptr<Target> target;
};

// A property needs the labelable flag to appear on a new label. In the first test "min" carries
// only e_Base and is left out.
const unsigned kShown = AnaObjectPropertyInfo::e_Base | AnaObjectPropertyInfo::e_Labelable;

TEST(AnaLabelObj, NewLabelShowsTheLabelablePropertiesAndAValueOnlyPropertyAlone)
{
    Scene s;
    s.target->properties = {Property("max", "Max", CComVariant(12.5), kShown),
                            Property("min", "Minimum", CComVariant(3.0), AnaObjectPropertyInfo::e_Base),
                            Property("name", "Name", CComVariant("spot"), kShown)};
    AnaLabelObj label(&s.owner, s.target.get());
    std::vector<CString> ids;
    label.GetDisplayedProperties(ids);
    EXPECT_EQ((std::vector<CString>{"max", "name"}), ids);
    EXPECT_TRUE(label.TestState(AnaObject::e_StateCopyable));
    EXPECT_FALSE(label.TestState(AnaObject::e_StateKeyMovable));

    // Two lines: captions in one column, values in the next.
    const int captions = std::max(s.Extent(label, "Max: ").cx, s.Extent(label, "Name: ").cx);
    const int values = std::max(s.Extent(label, "12.5").cx, s.Extent(label, "spot").cx);
    // The columns are sized separately: the widest caption plus the widest value plus 4 pixels,
    // even if the two belong to different lines.
    EXPECT_EQ(captions + values + 4, label.GetBoxRect().Width());

    // One property: with its caption, unless its flags ask for the value alone.
    label.SetDisplayedProperties({"max"});
    EXPECT_EQ(s.Extent(label, "Max: ").cx + s.Extent(label, "12.5").cx + 4, label.GetBoxRect().Width());
    // The flag changes inside the target, which gives the label no notice. The two SetCaption
    // calls end with the same empty caption as before, so the width that follows differs only by
    // the dropped "Max: ".
    s.target->properties[0].flags |= 0x10;
    label.SetCaption("x"); // any change lays the label out anew
    label.SetCaption("");
    EXPECT_EQ(s.Extent(label, "12.5").cx + 4, label.GetBoxRect().Width());

    // Nothing to show: the smallest box.
    label.SetDisplayedProperties({});
    EXPECT_EQ(CSize(14, 10), label.GetBoxRect().Size());

    // A caption adds its line above the values, 2 pixels apart.
    label.SetDisplayedProperties({"max"});
    label.SetCaption("Hot");
    // The caption height is rounded up but the value line to the nearest pixel. A text height of
    // 14 gives 11.2, hence 12 for the caption and 11 for the line. Swapping the two roundings
    // would put the sum out by a pixel for some fonts.
    const int captionHeight = static_cast<int>(std::ceil(0.8 * s.Extent(label, "Hot").cy));
    const int lineHeight = static_cast<int>(std::lround(0.8 * s.Extent(label, "12.5").cy));
    EXPECT_EQ(captionHeight + lineHeight + 2, label.GetBoxRect().Height());
}

TEST(AnaLabelObj, ArrowIsCutAtTheBoxAndKeepsItsDistances)
{
    // The empty label's box is 14 x 10 around (100, 100): x from 93 to 107.
    const struct
    {
        CRect target; // the anchor: its nearest point
        int margin;
        CPoint start, end; // equal: no arrow
    } cases[] = {
        {CRect(117, 100, 117, 100), 0, CPoint(111, 100), CPoint(113, 100)}, // 10 px off: 2 px from 4 px off
        {CRect(114, 100, 114, 100), 0, CPoint(100, 100), CPoint(100, 100)}, // 7 px off: none
        {CRect(100, 100, 100, 100), 0, CPoint(100, 100), CPoint(100, 100)}, // inside: none
        {CRect(123, 100, 123, 100), 6, CPoint(111, 100), CPoint(117, 100)}, // the margin keeps its distance
        {CRect(100, 135, 100, 135), 0, CPoint(100, 109), CPoint(100, 131)}, // below
    };
    for (const auto& c : cases)
    {
        Scene s(c.target);
        // Place and margin are set before the label is constructed, because nothing later in the
        // loop asks it to place itself again.
        s.target->labelPlace = CRect(93, 95, 107, 105);
        s.target->margin = c.margin;
        AnaLabelObj label(&s.owner, s.target.get());
        EXPECT_EQ(CRect(93, 95, 107, 105), label.GetBoxRect()) << c.end.x;
        // Equal points are the sign for "no arrow", so the same two comparisons serve the cases
        // with and without one.
        const auto [start, end] = label.GetArrow();
        EXPECT_EQ(c.start, start) << c.target.left << "," << c.target.top;
        EXPECT_EQ(c.end, end) << c.target.left << "," << c.target.top;
        // The label's rectangle is the pixel of its anchor.
        EXPECT_EQ(CRect(c.target.left, c.target.top, c.target.left + 1, c.target.top + 1), label.GetRect());
    }
}

TEST(AnaLabelObj, TheBoxIsDraggedByItsCentreHandleAndTheArrowFollowsTheObject)
{
    Scene s(CRect(10, 10, 20, 20));
    s.target->labelPlace = CRect(93, 95, 107, 105);
    AnaLabelObj label(&s.owner, s.target.get());
    // Handles 1 to 4 are the corners, clockwise from the top left, and 5 is the centre. The centre
    // one is invisible but can still be hit, and it is the one that drags the box.
    EXPECT_EQ(5, label.GetHandleCount());
    EXPECT_TRUE(label.IsHandleVisible(1));
    EXPECT_FALSE(label.IsHandleVisible(5));
    // The corner handles lie 2 pixels outside the box's own pixels. Since right and bottom are
    // exclusive, the last pixel is (106, 104), which gives (108, 106) for handle 3 and 93 - 2 =
    // 91, 95 - 2 = 93 for handle 1.
    EXPECT_EQ(CPoint(91, 93), label.GetHandlePoint(1));
    EXPECT_EQ(CPoint(108, 106), label.GetHandlePoint(3));
    EXPECT_EQ(5, label.HitTestHandle(CPoint(100, 100), false));
    EXPECT_EQ(2, label.HitTestHandle(CPoint(108, 93), false));
    EXPECT_FALSE(label.MoveHandle(1, CPoint(91, 93), CPoint(91, 93), CPoint(0, 0)));

    // Dragged down by 20: the box centre goes to (100, 120), the anchor to the nearest point (20, 20).
    EXPECT_TRUE(label.MoveHandle(5, CPoint(100, 100), CPoint(50, 50), CPoint(50, 70)));
    EXPECT_EQ(CRect(93, 115, 107, 125), label.GetBoxRect());
    EXPECT_EQ(CGeoPoint(20, 20), label.GetAnchor().point);
    EXPECT_EQ(CGeoPoint(80, 100), label.GetBoxOffset());
    int distance = -1;
    // The distance is measured inwards to the nearest box edge: 95 - 93 = 2. One pixel outside, at
    // x = 92, there is no hit at all.
    EXPECT_TRUE(label.HitTest(CPoint(95, 120), distance));
    EXPECT_EQ(2, distance);
    EXPECT_FALSE(label.HitTest(CPoint(92, 120), distance));

    // Moving the whole label moves anchor and box together.
    const CRect start = label.GetRect();
    // Here the anchor is not pulled back onto the object, unlike after a handle drag: (20, 20)
    // shifted by (-5, 3) is (15, 23), which lies below the target's bottom edge at 20.
    EXPECT_TRUE(label.Move(start, CPoint(0, 0), CPoint(-5, 3)));
    EXPECT_EQ(CGeoPoint(15, 23), label.GetAnchor().point);
    EXPECT_EQ(CRect(88, 118, 102, 128), label.GetBoxRect());
}

TEST(AnaLabelObj, PropertyValueTexts)
{
    test::ScopedQuarnetRoot root;
    CReferenceTemperature off(0, 293.15);
    // 20 degrees of the display unit (Celsius unless the profile says otherwise).
    CReferenceTemperature on(1, CurrentUnitToKelvin(20.0));
    const double plus25 = 25.0;
    const CString unit = PrepareUnit(ValueUnit(nullptr));
    // The flag 0x20 makes the value a temperature that is shown relative to an active reference.
    // Its own unit text is then not used, which the word "ignored" would reveal.
    const AnaObjectPropertyInfo max = Property("max", "Max", CComVariant(plus25), 0x20, "ignored");
    const CString difference = T2S(nullptr, 5.0);
    // Stops the test early if the number does not start with 5, since the expected texts below are
    // built from it.
    ASSERT_EQ('5', difference[0]);

    // The slashes and the plus sign come only with the unit. Without it the bare difference is
    // returned, and with the reference off or null the absolute temperature is.
    EXPECT_EQ("/+" + difference + unit + "/", FormatPropertyValue(nullptr, &on, max, true));
    EXPECT_EQ(difference, FormatPropertyValue(nullptr, &on, max, false));
    EXPECT_EQ(T2SU(nullptr, plus25, -1, 1), FormatPropertyValue(nullptr, &off, max, true));
    EXPECT_EQ(T2SU(nullptr, plus25, -1, 1), FormatPropertyValue(nullptr, nullptr, max, true));
    // Below the reference: the minus sign of the number, no plus.
    const AnaObjectPropertyInfo min = Property("min", "Min", CComVariant(15.0), 0x20);
    EXPECT_EQ("/" + T2SU(nullptr, 15.0 - 20.0, -1, 1) + "/", FormatPropertyValue(nullptr, &on, min, true));

    // Without special flags a number gets a blank and its unit, but only if the unit is asked for.
    // An empty variant gives an empty text even then, so no lone "px" appears. The value 2.5f is
    // exact in binary, so the float and the double format alike.
    const struct
    {
        AnaObjectPropertyInfo info;
        bool withUnit;
        CString text;
    } cases[] = {
        {Property("e", "E", CComVariant(0.95), AnaObjectPropertyInfo::e_EmissivityNumber), true, Emissivity2S(0.95)},
        {Property("a", "A", CComVariant(2.5f), AnaObjectPropertyInfo::e_AmbientNumber), false, T2S(nullptr, 2.5)},
        {Property("l", "L", CComVariant(1.5), 0, "m"), true, "1.5 m"},
        {Property("l", "L", CComVariant(1.5), 0, "m"), false, "1.5"},
        {Property("n", "N", CComVariant("spot 1"), 0), true, "spot 1"},
        {Property("i", "I", CComVariant(7), 0, "px"), true, "7 px"},
        {Property("x", "X", CComVariant(), 0, "px"), true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatPropertyValue(nullptr, nullptr, c.info, c.withUnit)) << c.info.id.GetString();
}

TEST(AnaLabelObj, RecordRoundTripAndTheOlderKeys)
{
    Scene s;
    s.target->properties = {Property("max", "Max", CComVariant(12.5), kShown)};
    AnaLabelObj label(&s.owner, s.target.get());
    LabelAppearance look;
    look.showArrow = false;
    look.arrowColor = 0x8000FF00;
    look.fillColor = 0xFF102030;
    look.textColor = 0xFF000000;
    label.SetAppearance(look);
    label.SetScale(150);
    // The comma is deliberate: property ids are stored as a comma-separated list, and a caption
    // must not be split the same way.
    label.SetCaption("Hot, spot");
    // The target has no property called "alarm". The list keeps the id all the same, and it has to
    // survive the round trip.
    label.SetDisplayedProperties({"max", "alarm"});

    COStreamText text;
    label.WriteObject(&text);
    CIStreamText in;
    in.OpenFromString(text.GetString(), "t");
    std::unique_ptr<AnaObject> read = test::ReadOne(&s.owner, &in);
    auto* again = dynamic_cast<AnaLabelObj*>(read.get());
    ASSERT_NE(nullptr, again) << text.GetString().GetString();
    EXPECT_EQ(label.GetAnchor().point, again->GetAnchor().point);
    EXPECT_EQ(label.GetBoxOffset(), again->GetBoxOffset());
    EXPECT_EQ(label.GetRect(), again->GetRect());
    EXPECT_EQ(150, again->GetScalePercent());
    EXPECT_EQ("Hot, spot", again->GetCaption());
    std::vector<CString> ids;
    again->GetDisplayedProperties(ids);
    EXPECT_EQ((std::vector<CString>{"max", "alarm"}), ids);
    LabelAppearance expected = look;
    // SetScale takes percent, while the appearance holds a factor, so 150 reads back as 1.5.
    expected.scale = 1.5;
    EXPECT_EQ(expected, again->GetAppearance());
    // Scale 100, a shown arrow and no caption are left out of the record.
    AnaLabelObj plain(&s.owner, s.target.get());
    COStreamText plainText;
    plain.WriteObject(&plainText);
    // Find looks for a substring anywhere in the record, so the key must not occur even as part of
    // another name. The position key "pos_offset" is not written either.
    for (const char* key : {"scale", "show_arrow", "text_caption", "pos_offset"})
        EXPECT_EQ(-1, plainText.GetString().Find(key)) << key;
}

TEST(AnaLabelObj, OlderPositionKeysOrTheObjectCentrePlaceTheAnchor)
{
    Scene s(CRect(10, 10, 20, 20));
    const struct
    {
        const char* record;
        CGeoPoint anchor, offset; // after re-anchoring
    } cases[] = {
        // (12, 12) + (20, 0) is (32, 12): nearest (20, 12).
        {"label {\n  object_position_x double {12.0}\n  object_position_y double {12.0}\n  label_offset_x double {20.0}\n"
         "  label_offset_y double {0.0}\n}\n",
         CGeoPoint(20, 12), CGeoPoint(12, 0)},
        // No anchor: the object's centre (15, 15) + (20, 0) is (35, 15): nearest (20, 15).
        {"label {\n  label_offset_x double {20.0}\n  label_offset_y double {0.0}\n}\n", CGeoPoint(20, 15), CGeoPoint(15, 0)},
    };
    for (const auto& c : cases)
    {
        CIStreamText in;
        in.OpenFromString(c.record, "t");
        std::unique_ptr<AnaObject> read = test::ReadOne(&s.owner, &in);
        auto* label = dynamic_cast<AnaLabelObj*>(read.get());
        ASSERT_NE(nullptr, label) << c.record;
        // Message 26 about the target makes the label look for its nearest point again. The
        // expected anchors and offsets are those after this call, not the ones in the record.
        label->OnAppMessage(26, 0, s.target.get());
        EXPECT_EQ(c.anchor, label->GetAnchor().point) << c.record;
        EXPECT_EQ(c.offset, label->GetBoxOffset()) << c.record;
    }
}

TEST(AnaLabelObj, BadRecordsAreClampedCutShortOrRefused)
{
    Scene s;
    const struct
    {
        const char* record;
        int scale;
        std::vector<CString> ids;
    } taken[] = {
        {"label {\n  scale int {100000}\n}\n", 500, {}},
        {"label {\n  scale int {-7}\n}\n", 20, {}},
        {"label {\n  displayed_props string {max,,min}\n}\n", 100, {"max"}},
        {"label {\n  displayed_props string {,max}\n}\n", 100, {}},
    };
    for (const auto& c : taken)
    {
        CIStreamText in;
        in.OpenFromString(c.record, "t");
        std::unique_ptr<AnaObject> read = test::ReadOne(&s.owner, &in);
        auto* label = dynamic_cast<AnaLabelObj*>(read.get());
        ASSERT_NE(nullptr, label) << c.record;
        EXPECT_EQ(c.scale, label->GetScalePercent()) << c.record;
        std::vector<CString> ids;
        label->GetDisplayedProperties(ids);
        EXPECT_EQ(c.ids, ids) << c.record;
    }
    for (const char* key : {"position", "box_offset"})
        for (int bytes : {0, 8, 15, 17, 24})
        {
            CStreamMemory stream;
            stream.BeginRecordOut("label");
            stream.BeginCompositeOut();
            stream.BeginRecordOut(key);
            const uint8_t data[24] = {};
            stream.WriteBin(data, bytes, IOStream::e_PackNone);
            stream.EndCompositeOut();
            // The stream is written and read through one position, so it has to be rewound before
            // the label can be read from it.
            stream.SeekBegin();
            EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&s.owner, &stream); })) << key << bytes;
        }
    CIStreamText wrongKind;
    wrongKind.OpenFromString("label {\n  position int {5}\n}\n", "t");
    EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&s.owner, &wrongKind); }));
}

TEST(AnaLabelObj, AlarmRangeAddsTheAlarmValueOnceAndRemovesIt)
{
    Scene s;
    s.target->properties = {Property("max", "Max", CComVariant(12.5), kShown)};
    AnaLabelObj label(&s.owner, s.target.get());
    CAlarmRange range;
    range.SetUpper(true, 10);
    // The second pass repeats the same range and message, so a label that appended the id on every
    // message would end up with "alarm" twice.
    for (int i = 0; i < 2; ++i)
    {
        s.target->SetAlarmRange(range);
        label.OnAppMessage(49, 0, s.target.get());
    }
    std::vector<CString> ids;
    label.GetDisplayedProperties(ids);
    EXPECT_EQ((std::vector<CString>{"max", "alarm"}), ids);
    // Another object's alarm leaves the label alone.
    Target other(&s.owner, CRect(0, 0, 1, 1));
    label.OnAppMessage(49, 0, &other);
    // A default-constructed range has no active limit. The range is changed before the message is
    // sent, because the label looks at the object's range when the message arrives.
    s.target->SetAlarmRange(CAlarmRange());
    label.OnAppMessage(49, 0, s.target.get());
    label.GetDisplayedProperties(ids);
    EXPECT_EQ(std::vector<CString>{"max"}, ids);
}

TEST(AnaLabelObj, DefaultsComeFromTheProfileAndAreWrittenBack)
{
    test::ScopedQuarnetRoot root;
    // The profile calls go through the application object. It is declared after the root, so it is
    // destroyed first.
    CWinApp app("Korvalis");
    const LabelAppearance absent = ReadLabelDefaults();
    EXPECT_TRUE(absent.show);
    EXPECT_TRUE(absent.showArrow);
    // Colours carry their opacity in the top byte. The defaults are thus an opaque red arrow,
    // opaque white text and a fully transparent fill.
    EXPECT_EQ(0xFFFF0000u, absent.arrowColor);
    EXPECT_EQ(0u, absent.fillColor);
    EXPECT_EQ(0xFFFFFFFFu, absent.textColor);
    EXPECT_EQ(1.0, absent.scale);

    LabelAppearance custom;
    custom.show = false;
    custom.showArrow = false;
    custom.arrowColor = 0x80123456;
    custom.fillColor = 0xFF00FF00;
    custom.textColor = 0x01000000;
    custom.scale = 2.5;
    SaveLabelDefaults(custom);
    // Saving has to update both the defaults in use and the stored ones, which are read back
    // separately here. The profile holds the scale as a whole percentage: 2.5 becomes 250.
    EXPECT_EQ(custom, GetLabelDefaults());
    EXPECT_EQ(custom, ReadLabelDefaults());
    EXPECT_EQ(250u, app.GetProfileInt("CONFIG\\Labels", "Scale", 0));
    // A new label takes the defaults but is shown; no object is labelled automatically.
    Scene s;
    s.target->properties = {Property("max", "Max", CComVariant(12.5), kShown)};
    EXPECT_EQ(nullptr, CreateLabelIfEnabled(s.target.get()));
    AnaLabelObj label(&s.owner, s.target.get());
    LabelAppearance shown = custom;
    shown.show = true;
    EXPECT_EQ(shown, label.GetAppearance());
    // An absurd stored scale is taken at the end of the dialog's range.
    app.WriteProfileInt("CONFIG\\Labels", "Scale", 100000);
    EXPECT_EQ(5.0, ReadLabelDefaults().scale);
    // Puts the standard look back, because new labels start from the saved defaults and other
    // tests count on a scale of 100 percent.
    SaveLabelDefaults(LabelAppearance());
}

TEST(AnaLabelObj, CreateLabelNeedsALabelableObjectAndHiddenLabelsGoInOneDeletion)
{
    Scene s;
    EXPECT_EQ(nullptr, CreateLabel(s.target.get())) << "no labelable property";
    EXPECT_EQ(nullptr, CreateLabel(nullptr));
    s.target->properties = {Property("max", "Max", CComVariant(12.5), kShown)};
    // The caller owns the label that CreateLabel returns, so it goes straight into a smart
    // pointer.
    std::unique_ptr<AnaLabelObj> first(CreateLabel(s.target.get()));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(e_Label, first->GetType());
    std::unique_ptr<AnaLabelObj> second(CreateLabel(s.target.get()));
    std::unique_ptr<AnaLabelObj> third(CreateLabel(s.target.get()));

    s.owner.objects = {s.target.get(), first.get(), second.get(), third.get()};
    // With no label hidden, the owner must not be called at all, not even with an empty list.
    // Later both hidden labels arrive in one call, in the order of the owner's list, and the
    // target is passed over.
    DeleteHiddenLabels(&s.owner);
    EXPECT_TRUE(s.owner.deleted.empty());
    LabelAppearance hidden = first->GetAppearance();
    hidden.show = false;
    first->SetAppearance(hidden);
    third->SetAppearance(hidden);
    DeleteHiddenLabels(&s.owner);
    ASSERT_EQ(1u, s.owner.deleted.size());
    EXPECT_EQ((std::vector<AnaObject*>{first.get(), third.get()}), s.owner.deleted[0]);
}

TEST(AnaLabelObj, DrawsItsFillArrowAndAlarmColours)
{
    Scene s(CRect(100, 140, 100, 140));
    s.target->labelPlace = CRect(93, 95, 107, 105);
    AnaLabelObj label(&s.owner, s.target.get());
    const int w = 200, h = 160;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits per pixel
    // the rows have no padding, and pixel (x, y) is simply bits[y * w + x].
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    auto* bits = static_cast<uint32_t*>(p);
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(bitmap);
    const auto draw = [&]
    {
        // Each drawing starts from black, so a pixel left by the previous one cannot satisfy a
        // check.
        dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
        label.Draw(&dc, false, false);
        // GDI may batch its calls. The flush makes sure they have reached the bitmap before its
        // memory is read directly.
        GdiFlush();
    };
    // The top byte is masked off, as GDI does not define it. What remains is 0xRRGGBB, the reverse
    // of the byte order that the RGB macro produces.
    const auto at = [&](int x, int y) { return bits[y * w + x] & 0xFFFFFF; };

    LabelAppearance look = label.GetAppearance();
    look.fillColor = 0xFF0000FF; // opaque blue
    look.arrowColor = 0xFF00FF00;
    label.SetAppearance(look);
    draw();
    EXPECT_EQ(0x0000FFu, at(94, 96)) << "the box is filled";
    // The arrow runs from 105 + 4 = 109 to 140 - 4 = 136, so y = 120 is on its shaft and y = 132
    // within its head.
    EXPECT_EQ(0x00FF00u, at(100, 120)) << "the arrow";
    EXPECT_EQ(0u, at(99, 120) | at(101, 120)) << "a line of one pixel";
    EXPECT_NE(0u, at(99, 132) & at(101, 132) & 0x00FF00) << "the head at the anchor end is wider";

    // Above its alarm range the object paints the box in the alarm colour.
    CAlarmRange range;
    range.SetUpper(true, -1000);
    s.target->SetAlarmRange(range);
    draw();
    // The alarm colour takes precedence over the opaque blue that is still set as the fill.
    EXPECT_EQ(0xFF0000u, at(94, 96));

    // Hidden or fast: nothing.
    look.show = false;
    label.SetAppearance(look);
    draw();
    EXPECT_EQ(0u, at(94, 96));
    EXPECT_EQ(0u, at(100, 120));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first. The pixel memory goes with the bitmap, so nothing may read it afterwards.
    dc.SelectObject(old);
    DeleteObject(bitmap);
}
} // namespace
} // namespace quarnet
