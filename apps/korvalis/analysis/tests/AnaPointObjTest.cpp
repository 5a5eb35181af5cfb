// Spots: names over the index ranges, the value at the pixel, moves, the caption side, the
// "position" record and the commands.
#include "korvalis/analysis/AnaPointObj.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"

#include "PlainObjectOwner.h"
#include "TestClasses.h"

#include "afx/WinApp.h"
#include "basalt/DialogEnter.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/filters/tests/support/ClosedFormType.h"
#include "testsupport/ModalScript.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quarnet
{
namespace
{
// The marker for "no value" is the double whose bit pattern is 1, the smallest number above zero.
// Comparing bits keeps it apart from a real 0.0, and memcpy reads them without breaking the
// aliasing rules.
uint64_t Bits(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
} // namespace

// Single letters cover 0 to 25; after that come a letter and a digit, ten to a letter: 36 - 26 =
// 10 gives "B0". Hot and cold spots count anew from their own first index, so hot index 27 is
// "A1!", and cold ones use small letters.
TEST(AnaPointObj, NamesFollowTheIndexRanges)
{
    test::PlainObjectOwner owner;
    const struct
    {
        int index;
        const char* name;
        // The same pair within a range, whatever the index, so spots of one kind fall into one
        // category.
        std::pair<int, int> category;
    } cases[] = {
        {0, "A", {1, 0}},
        {25, "Z", {1, 0}},
        {26, "A0", {1, 0}},
        {35, "A9", {1, 0}},
        {36, "B0", {1, 0}},
        {AnaPointObj::kFirstHotIndex, "A!", {1, 0x3FFFFFFF}},
        {AnaPointObj::kFirstHotIndex + 27, "A1!", {1, 0x3FFFFFFF}},
        {AnaPointObj::kFirstColdIndex, "a!", {1, 0x5FFFFFFE}},
        {AnaPointObj::kFirstColdIndex + 1, "b!", {1, 0x5FFFFFFE}},
    };
    for (const auto& c : cases)
    {
        AnaPointObj spot(&owner, c.index, POINT{1, 1});
        EXPECT_EQ(c.name, spot.GetName(true)) << c.index;
        EXPECT_EQ(c.category, spot.GetCategory()) << c.index;
        // A star after the name does not keep it from matching.
        EXPECT_TRUE(spot.HasName(CString(c.name) + "*"));
    }
    AnaPointObj spot(&owner, 0, POINT{1, 1});
    EXPECT_FALSE(spot.HasName("a")) << "case counts";
}

TEST(AnaPointObj, ReadsItsPixelAndTheNoValueMarkerOutsideTheImage)
{
    test::PlainObjectOwner owner; // 64 x 64, temperature = 100 * y + x
    AnaPointObj spot(&owner, 0, POINT{5, 7});
    // A new spot holds the marker and not 0, which would look like a real temperature.
    EXPECT_EQ(1u, Bits(spot.GetValue())) << "before the first calculation";
    spot.Calculate(owner.GetThermo());
    // 100 * 7 + 5. For a single pixel the minimum, maximum and average are this same value.
    EXPECT_EQ(705.0, spot.GetValue());
    double lo = 0, hi = 0, avg = 0;
    spot.GetMinMaxAvg(lo, hi, avg);
    EXPECT_EQ(705.0, lo);
    EXPECT_EQ(705.0, avg);
    // Column 64 is the first one outside a 64 pixel wide image. The old 705 must give way to the
    // marker when the spot is calculated again.
    spot.SetPosition(POINT{64, 3});
    spot.Calculate(owner.GetThermo());
    EXPECT_EQ(1u, Bits(spot.GetValue()));
    spot.SetPosition(POINT{-1, 3});
    spot.Calculate(owner.GetThermo());
    EXPECT_EQ(1u, Bits(spot.GetValue()));
}

TEST(AnaPointObj, AutomaticSpotsRefuseMovesAndOfferConversion)
{
    test::PlainObjectOwner owner;
    AnaPointObj manual(&owner, 0, POINT{5, 5});
    // A spot's rectangle is one pixel, so moving (5, 5) by (3, 4) gives (8, 9, 9, 10).
    ASSERT_TRUE(manual.Move(manual.GetRect(), CPoint(0, 0), CPoint(3, 4)));
    EXPECT_EQ(CRect(8, 9, 9, 10), manual.GetRect());
    EXPECT_FALSE(manual.Move(CRect(8, 9, 9, 10), CPoint(0, 0), CPoint(500, 0)));
    EXPECT_EQ(CRect(8, 9, 9, 10), manual.GetRect());
    // A spot has nothing to drag by: even a hit exactly on its handle point finds no handle.
    EXPECT_EQ(0, manual.HitTestHandle(manual.GetHandlePoint(1), true));

    AnaPointObj hot(&owner, AnaPointObj::kFirstHotIndex, POINT{5, 5});
    // Refused because of the index range; the manual spot above accepts the same offset.
    EXPECT_FALSE(hot.Move(hot.GetRect(), CPoint(0, 0), CPoint(3, 4)));
    EXPECT_EQ(CRect(5, 5, 6, 6), hot.GetRect());
    EXPECT_FALSE(hot.TestState(9)) << "automatic spots are not editable";
    EXPECT_TRUE(manual.TestState(9));

    CString key, text;
    UINT flags = 99;
    EXPECT_FALSE(manual.GetCommandInfo(AnaObject::kCommandConvertToPoints, key, text, flags));
    ASSERT_TRUE(hot.GetCommandInfo(AnaObject::kCommandConvertToPoints, key, text, flags));
    EXPECT_EQ("Convert To Points", text);
    // The spot does not change itself. It sends message 40 with itself as the data and leaves the
    // conversion to the receiver.
    hot.ExecuteCommand(AnaObject::kCommandConvertToPoints);
    ASSERT_EQ(1u, owner.messages.size());
    EXPECT_EQ(40, owner.messages[0].code);
    EXPECT_EQ(&hot, owner.messages[0].data);
}

TEST(AnaPointObj, PositionRecordIsExactlyEightBytesAndHotSpotsKeepTheirIndex)
{
    test::PlainObjectOwner owner;
    // A negative x shows that the coordinates are stored signed; a spot may lie outside the image.
    AnaPointObj hot(&owner, AnaPointObj::kFirstHotIndex + 2, POINT{-3, 12});
    COStreamText text;
    hot.WriteObject(&text);
    EXPECT_NE(-1, text.GetString().Find("hotspot_type")) << text.GetString().GetString();
    CIStreamText in;
    in.OpenFromString(text.GetString(), "t");
    std::unique_ptr<AnaObject> read = test::ReadOne(&owner, &in);
    auto* again = dynamic_cast<AnaPointObj*>(read.get());
    ASSERT_NE(nullptr, again);
    // The record names the kind of hot spot, and from that the full index in the hot range comes
    // back.
    EXPECT_EQ(hot.GetIndex(), again->GetIndex());
    EXPECT_EQ(CPoint(-3, 12), again->GetPosition());
    EXPECT_EQ(CRect(-3, 12, -2, 13), again->GetRect());

    // A position is two 32-bit numbers. Shorter data is refused, and so is longer data, even
    // though its first eight bytes would make a valid point.
    for (int bytes : {0, 4, 7, 9, 16})
    {
        CStreamMemory stream;
        stream.BeginRecordOut("point");
        stream.BeginCompositeOut();
        stream.BeginRecordOut("position");
        // Sized for the longest case, so writing 16 bytes stays within the array. The first eight
        // bytes read as x = 1, y = 2.
        const uint8_t data[16] = {1, 0, 0, 0, 2, 0, 0, 0};
        stream.WriteBin(data, bytes, IOStream::e_PackNone);
        stream.EndCompositeOut();
        // The same stream is read next, so it has to go back to the start of what was written.
        stream.SeekBegin();
        EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&owner, &stream); })) << bytes;
    }
    CIStreamText wrongKind;
    wrongKind.OpenFromString("point {\n  position 5\n}\n", "t");
    EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&owner, &wrongKind); }));
}

TEST(AnaPointObj, CaptionStandsLeftOfTheMarkerWhenTheRightSideIsTooNarrow)
{
    test::PlainObjectOwner owner;
    owner.totalSize = CSize(400, 300);
    CDC* dc = owner.MeasuringDC();
    AnaPointObj spot(&owner, 0, POINT{10, 10});
    const CRect marker = spot.GetMarkerRect();
    // Four pixels to each side of (10, 10).
    EXPECT_EQ(CRect(6, 6, 14, 14), marker);
    const CRect right = spot.GetCaptionRect(dc);
    EXPECT_EQ(marker.right + 4, right.left);
    EXPECT_EQ((marker.top + marker.bottom) / 2, (right.top + right.bottom) / 2);

    // The marker now ends at 394, so a caption 4 pixels further right would have only 2 of the 400
    // pixels left. It moves to the other side with the same gap.
    spot.SetPosition(POINT{390, 10});
    const CRect left = spot.GetCaptionRect(dc);
    EXPECT_EQ(spot.GetMarkerRect().left - 4, left.right);
    CRect bounds;
    spot.GetBoundingRect(bounds, dc);
    // The bounding rectangle takes in the caption with a margin of 4, wherever the caption stands.
    EXPECT_EQ(left.left - 4, bounds.left);
}

TEST(AnaPointObj, TheTemperatureEntryRefusesAValueNoEmissivityGivesAndChangesNothing)
{
    // The command opens modal windows, which need an application object.
    CWinApp app("spot");
    test::PlainObjectOwner owner; // 64 x 64, temperature = 100 * y + x
    owner.thermo->m_emissivity = 1.0;
    owner.thermo->m_ambient = 20.0;
    AnaPointObj spot(&owner, 0, POINT{5, 7});
    spot.Calculate(owner.GetThermo()); // 705
    // Runs the command with the text typed into the dialog and confirmed, then answers the message
    // box that follows. Returns only the texts of the boxes, so a test can compare them without
    // the dialog itself.
    const auto enter = [&](const char* text)
    {
        test::ModalScript script;
        script.Dialog(IDOK, [text](CWnd& dialog) { dialog.SetDlgItemText(CDialogEnter::kEditId, text); });
        script.MessageBox(IDOK);
        spot.ExecuteCommand(AnaPointObj::kCommandTemperature);
        std::vector<CString> boxes;
        for (const auto& request : script.Requests())
            if (request.kind == afx::ModalKind::MessageBox)
                boxes.push_back(request.text);
        return boxes;
    };

    // This thermogram has no signal conversion, so no emissivity gives any other reading.
    EXPECT_EQ((std::vector<CString>{"Invalid input."}), enter("600"));
    // A refused entry must neither send a correction to the owner nor mark the document as
    // changed.
    EXPECT_EQ(owner.corrected, nullptr);
    EXPECT_EQ(0, owner.modified);
}

TEST(AnaPointObj, TheTemperatureEntryFindsTheEmissivityThroughTheImagesSignalsUpToItsMaximum)
{
    CWinApp app("spot");
    // An image whose pixels are 50 degrees at emissivity 1, shown at emissivity 0.9 and ambient 20.
    const auto raw = static_cast<WORD>(std::lround(test::ClosedFormRawFor(50.0)));
    // The emissivity e with raw = e S(wanted) + (1 - e) S(ambient), in Kelvin.
    const auto expected = [&](double wanted)
    {
        const double s = std::pow(CurrentUnitToKelvin(50.0), 4), a = std::pow(CurrentUnitToKelvin(20.0), 4);
        return (s - a) / (std::pow(CurrentUnitToKelvin(wanted), 4) - a);
    };
    const struct
    {
        uint32_t valueFlags;
        const char* text;
        double wanted;
        bool accepted;
    } cases[] = {
        {0, "60", 60.0, true},                             // below 1
        {0, "45", 45.0, false},                            // above 1, which this image refuses
        {CThermo::vfEmissivityAbove1, "45", 45.0, true},   // accepted where the image allows it
        {CThermo::vfEmissivityAbove1, "20.5", 20.5, false} // far above the maximum of 3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.valueFlags);
        test::PlainObjectOwner owner;
        test::ClosedFormParams params;
        params.emissivity = 0.9;
        params.ambient = 20.0;
        params.valueFlags = c.valueFlags;
        CRefcountPtr<CThermo> thermo = test::MakeClosedFormThermo(8, 8, {raw}, params);
        owner.thermo = thermo;
        AnaPointObj spot(&owner, 0, POINT{3, 4});
        spot.Calculate(thermo);
        test::ModalScript script;
        script.Dialog(IDOK, [&c](CWnd& dialog) { dialog.SetDlgItemText(CDialogEnter::kEditId, c.text); });
        // The box is scripted only for refused entries, so an accepted one is expected to go
        // through with the dialog alone.
        if (!c.accepted)
            script.MessageBox(IDOK);
        spot.ExecuteCommand(AnaPointObj::kCommandTemperature);
        if (c.accepted)
        {
            ASSERT_EQ(&spot, owner.corrected);
            EXPECT_NEAR(expected(c.wanted), owner.correctedEmissivity, 2e-3);
            EXPECT_EQ(1, owner.modified);
        }
        else
        {
            EXPECT_EQ(nullptr, owner.corrected);
            EXPECT_EQ(0, owner.modified);
            // The dialog is request 0 and the message box request 1.
            ASSERT_EQ(2u, script.Requests().size());
            EXPECT_EQ(CString("Invalid input."), script.Requests()[1].text);
        }
        // The image keeps its own emissivity.
        EXPECT_DOUBLE_EQ(0.9, thermo->m_emissivity);
    }
}
} // namespace quarnet
