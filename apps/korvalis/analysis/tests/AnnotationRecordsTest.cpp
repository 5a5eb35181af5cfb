// Annotation records of every kind in one container read back as they were written, as text and
// as a binary stream; the same records seed the annotation fuzz target.
#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/analysis/MeasureObj.h"
#include "testsupport/Seeds.h"

#include "ContainerObjectOwner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using Owner = test::ContainerObjectOwner;

// One object of each annotation kind, a spot among them.
void Populate(Owner& owner, AnalysisObjects& objects)
{
    // This comes first because the owner answers FindLabel and GetLabeledObject from the container
    // and gives null for both while none is set.
    owner.container = &objects;
    auto* spot = new AnaPointObj(&owner, 0, POINT{20, 12});
    objects.AddObject(spot);
    auto* label = new AnaLabelObj(&owner, spot);
    label->SetCaption("Spot");
    // The label is attached before it is added, so its record is complete when the container
    // places it.
    objects.AttachLabel(spot, label);
    objects.AddObject(label);
    auto* line = new CMeasureLineObj(&owner, CRect(4, 30, 35, 71));
    line->SetIndex(0);
    objects.AddObject(line);
    // The angle starts from a rectangle like the line does, and gets its third vertex from
    // AddPoint. Its index 1 continues the count begun by the line measure.
    auto* angle = new CMeasureAngleObj(&owner, CRect(40, 40, 61, 41));
    angle->SetIndex(1);
    angle->AddPoint(POINT{40, 20});
    objects.AddObject(angle);
    auto* ruler = new AnaRulerObj(&owner, e_RulerHorizontal, CRect(2, 60, 50, 61));
    ruler->SetIndex(0);
    ruler->SetLength(24);
    objects.AddObject(ruler);
    auto* arrow = new DrawArrowObj(&owner, CPoint(6, 6));
    arrow->SetIndex(0);
    arrow->SetEndPoints(POINT{6, 6}, POINT{30, 10});
    arrow->AddPoint(POINT{44, 30});
    arrow->SetWidth(3);
    arrow->SetArrowStyle(3);
    objects.AddObject(arrow);
    // The three kinds share one loop and one run of indexes. The boxes are 14 wide and stand 16
    // apart: 10 to 24, 26 to 40 and 42 to 56, so they do not overlap.
    const int boxTypes[] = {e_DrawRect, e_DrawEllipse, e_DrawText};
    for (int i = 0; i < 3; ++i)
    {
        auto* box = new DrawBoxObj(&owner, boxTypes[i], CPoint(0, 0));
        box->SetIndex(i);
        box->SetShapeRect(CRect(10 + 16 * i, 44, 24 + 16 * i, 60));
        box->SetText("Note");
        box->SetLineWidth(2);
        objects.AddObject(box);
    }
}

// Plain values copied from an object, so that an expectation can be kept and compared without
// going back to the object.
struct Written
{
    int type;
    CString name;
    CRect rect;
};

// Works on borrowed pointers and keeps none of them, so it serves the container's list and the
// freshly read objects alike.
std::vector<Written> Describe(const std::vector<AnaObject*>& objects)
{
    std::vector<Written> out;
    for (AnaObject* object : objects)
        out.push_back({object->GetType(), object->GetName(true), object->GetRect()});
    return out;
}

void ExpectSame(const std::vector<Written>& expected, const std::vector<Written>& actual)
{
    // A differing size ends this helper before the loop could index past the shorter list, but it
    // does not end the calling test. The index streamed below tells which object differs.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].type, actual[i].type) << i;
        EXPECT_EQ(expected[i].name, actual[i].name) << i;
        EXPECT_EQ(expected[i].rect, actual[i].rect) << i;
    }
}

// The returned pointers are borrowed from keep, which must outlive them. The objects are not added
// to a container, so nothing renumbers them, and the names compared later rest on the stored
// numbers.
std::vector<AnaObject*> ReadAll(Owner& owner, IIStream* stream, std::vector<std::unique_ptr<AnaObject>>& keep)
{
    std::vector<AnaObject*> out;
    std::unique_ptr<AnaObject> object;
    while (AnaObject::ReadObject(&owner, stream, object) && object)
    {
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty for
        // the next read.
        out.push_back(object.get());
        keep.push_back(std::move(object));
    }
    return out;
}
} // namespace

TEST(AnnotationRecords, EveryKindReadsBackAsWritten)
{
    Owner owner;
    AnalysisObjects objects;
    Populate(owner, objects);
    // The first object is the spot. Checking its label up front ensures that the round trip really
    // covers a labelled object.
    ASSERT_NE(nullptr, objects.FindLabel(objects.GetAt(0)));
    const std::vector<Written> expected = Describe(objects.GetObjects());

    COStreamText text;
    CStreamMemory binary;
    for (AnaObject* object : objects.GetObjects())
    {
        object->WriteObject(&text);
        object->WriteObject(&binary);
    }

    std::vector<std::unique_ptr<AnaObject>> keep;
    CIStreamText textIn;
    textIn.OpenFromString(text.GetString(), "t");
    ExpectSame(expected, Describe(ReadAll(owner, &textIn, keep)));
    // Writing left the position at the end of the memory stream; without the rewind there would be
    // nothing to read. The text needs none, since it is read through a stream of its own.
    binary.SeekBegin();
    ExpectSame(expected, Describe(ReadAll(owner, &binary, keep)));

    const char* corpus = "apps/korvalis/analysis/fuzz/corpus/annotation_records";
    // The seeds begin with one byte that tells the two forms apart, "t" for text and "b" for
    // binary.
    test::SaveFuzzSeed(corpus, "annotations.txt",
                       "t" + std::string(text.GetString().GetString(), static_cast<size_t>(text.GetString().GetLength())));
    // One byte more than the stream, filled with 'b'. The copy below starts at offset 1, so the
    // first byte keeps the marker and the length has to be reduced by one.
    std::vector<uint8_t> bytes(static_cast<size_t>(binary.GetSize()) + 1, uint8_t('b'));
    binary.SeekBegin();
    HGLOBAL memory = binary.GetHGlobal(FALSE);
    std::memcpy(bytes.data() + 1, GlobalLock(memory), bytes.size() - 1);
    GlobalUnlock(memory);
    test::SaveFuzzSeed(corpus, "annotations.bin", bytes);
}

// Measures at the ends of the coordinate range are drawn and bounded without overflowing.
TEST(AnnotationRecords, MeasuresAtTheEndsOfTheCoordinateRange)
{
    Owner owner;
    CMeasureAngleObj angle(&owner, CRect(0, 0, 1, 1));
    angle.SetIndex(0);
    // The three points form a right angle at (INT32_MIN, INT32_MAX); the other two corners would
    // measure 45 degrees. Each leg is 2^32 - 1 long, which does not fit into a 32-bit int.
    angle.SetEndPoints(POINT{INT32_MIN, INT32_MAX}, POINT{INT32_MAX, INT32_MAX});
    angle.AddPoint(POINT{INT32_MIN, INT32_MIN});
    ASSERT_EQ(3, angle.GetPointCount());
    EXPECT_NEAR(90.0, angle.GetAngle(), 1e-6);
    // A handle extends to both sides of its point, so at the end of the range its edge has to stop
    // at the limit instead of wrapping to the opposite sign.
    EXPECT_EQ(INT32_MAX, angle.GetHandleRect(3).right);
    EXPECT_EQ(INT32_MIN, angle.GetHandleRect(1).left);
    CRect bounds;
    // The resulting bounds and pixels are not compared; the two calls only have to get through
    // these coordinates.
    angle.GetBoundingRect(bounds, owner.MeasuringDC());
    angle.Draw(owner.MeasuringDC(), false, false);

    COStreamText text;
    angle.WriteObject(&text);
    test::SaveFuzzSeed("apps/korvalis/analysis/fuzz/corpus/annotation_records", "extremes.txt",
                       "t" + std::string(text.GetString().GetString(), static_cast<size_t>(text.GetString().GetLength())));
}
} // namespace quarnet
