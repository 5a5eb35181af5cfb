// Avio thermograms inside document streams: the composite written by the IRI and TVS8500 types,
// read back whole, and composites that are missing or break records.
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/avio/AvioFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <functional>

namespace quarnet::test
{
namespace
{

CKaloType& Type(ETPicFileType id)
{
    // The type objects come from CKalo and are shared by the cases, so an error left by one load
    // is still there at the next.
    return *CKalo::GetType(id);
}

// Writes one composite record "image" with the given writer.
void WriteImage(const std::string& path, const std::function<void(IOStream&)>& write)
{
    // The stream lives only for this call and is gone before a test opens the path again.
    COStreamBinary out(path.c_str());
    // Only the record is opened here; the callback has to write its content.
    out.BeginRecordOut("image");
    write(out);
}

BOOL ReadImage(CKaloType& type, const std::string& path, CThermo* thermo, unsigned flags)
{
    CIStreamBinary in(path.c_str());
    CString name;
    EXPECT_TRUE(in.BeginRecordIn(name));
    // Clears what an earlier load left behind, so that an error text found afterwards belongs to
    // this load.
    type.SetLastError(CString());
    return type.Load(thermo, &in, flags);
}

// A hand-written composite: the records a writer adds, then the usual tail.
struct Composite
{
    bool camera = true;
    const char* cameraKey = "CAMERA_TVS700";
    // With the coefficient of 10 written below, these limits stand for 250 K and 300 K.
    int rejection = 2500, saturation = 3000;
    bool pixelsFirst = false;
    WORD pixel = 100;
    bool badCoefficients = false;
};

void WriteComposite(IOStream& out, const Composite& c)
{
    const WORD pixels[4] = {c.pixel, 200, 300, 400};
    // A lambda, so that the same record can go before or after the size records. The width of 2 is
    // even, so the four pixels need no padding.
    auto imagebits = [&]
    {
        out.BeginRecordOut("imagebits");
        out.WriteBin(pixels, sizeof pixels);
    };
    out.BeginCompositeOut();
    if (c.pixelsFirst)
        imagebits();
    if (c.camera)
    {
        out.BeginRecordOut("camera_id");
        out.WriteStr(c.cameraKey);
    }
    out.BeginRecordOut("width");
    out.WriteInt(2);
    out.BeginRecordOut("height");
    out.WriteInt(2);
    // A name no reader knows; loading has to step over it and still find the records that follow.
    out.BeginRecordOut("unknown_record");
    out.WriteStr("skipped");
    const double a[5] = {0, 10, 0, 0, 0}, b[5] = {0, 0, 0, 0, 0.1};
    out.BeginRecordOut("acoef");
    // An integer where the reader expects a block of five doubles.
    if (c.badCoefficients)
        out.WriteInt(10);
    else
        out.WriteBin(a, sizeof a);
    out.BeginRecordOut("bcoef");
    out.WriteBin(b, sizeof b);
    out.BeginRecordOut("fullmin_k");
    out.WriteDbl(223.15);
    out.BeginRecordOut("fullmax_k");
    out.WriteDbl(423.15);
    out.BeginRecordOut("rejection");
    out.WriteInt(c.rejection);
    out.BeginRecordOut("saturation");
    out.WriteInt(c.saturation);
    if (!c.pixelsFirst)
        imagebits();
    // Emissivity, ambient and distance are never written, so a successful load shows the reader's
    // defaults for them.
    out.EndCompositeOut();
}

TEST(AvioStream, IriThermogramTravelsWhole)
{
    TempDir dir;
    IriSpec spec;
    spec.longText = true;
    // An odd width makes the stored rows one word longer than the visible ones.
    spec.width = 5;
    spec.info.model = "F30";
    const std::string file = dir.File("f30.iri");
    WriteBytes(file, BuildIri(spec));
    CRefcountPtr<CThermo> t = CThermo::Create();
    ASSERT_TRUE(LoadWith(Type(7), t, file));
    // Changed after loading, so these two values can reach the copy only through the stream.
    t->m_correctionMode = 1;
    t->m_transmission = 0.9;
    const std::string path = dir.File("doc.bin");
    // A failing ASSERT inside the lambda leaves only the lambda, not the test. The null argument
    // passes no temperatures, so the raw pixels are what travels.
    WriteImage(path, [&](IOStream& out) { ASSERT_TRUE(Type(7).Save(t, &out, nullptr)); });
    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(ReadImage(Type(7), path, back, CKaloType::lfPixels)) << Type(7).GetLastError().GetString();
    EXPECT_EQ(back->m_typeId, 7);
    EXPECT_EQ(back->m_cameraId, 39);
    ASSERT_EQ(back->m_width, 5);
    EXPECT_EQ(back->m_correctionMode, 1);
    EXPECT_DOUBLE_EQ(back->m_transmission, 0.9);
    EXPECT_NEAR(back->m_fullMin, t->m_fullMin, 1e-9);
    // The full range of -50 to 150 spans 200 degrees, which gives a step of about 0.049.
    EXPECT_NEAR(back->m_sensitivity, 200.0 / 4096, 1e-12) << "the stream form divides by 4096";
    EXPECT_STREQ(back->m_serial, "AB12");
    EXPECT_STREQ(back->m_message, "boiler");
    EXPECT_NEAR(back->m_dateTime, t->m_dateTime, 1e-12);
    // 6 * 4 compares the padding words too.
    for (int i = 0; i < 6 * 4; ++i)
        EXPECT_EQ(back->m_raw[i], t->m_raw[i]) << i;
    // The limits travel as whole raw values: within half a count (1/9 K here) of the original.
    EXPECT_NEAR(back->m_currentMax, t->m_currentMax, 0.06);
    EXPECT_NEAR(back->m_currentMin, t->m_currentMin, 0.06);

    // Temperatures far outside the scale still give limits and pixels inside 0..65535.
    t->m_currentMax = 1e6;
    t->m_currentMin = -1000;
    // Temperatures are passed without padding, 5 per row, while the record checked below holds 6
    // words per row.
    std::vector<double> temperatures(5 * 4, 1e6);
    WriteImage(path, [&](IOStream& out) { ASSERT_TRUE(Type(7).Save(t, &out, temperatures.data())); });
    // The records are read directly because Load would hide the written value: for this type it
    // cuts bright pixels down to 4095.
    CIStreamBinary in(path.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.BeginCompositeIn();
    // -1 is no possible limit, so a missing record fails the checks at the end.
    int rejection = -1, saturation = -1;
    while (in.BeginRecordIn(name))
    {
        if (name == "rejection")
            rejection = in.ReadInt();
        else if (name == "saturation")
            saturation = in.ReadInt();
        else if (name == "imagebits")
        {
            const void* data = nullptr;
            int length = 0;
            in.ReadBin(data, length);
            ASSERT_EQ(length, 6 * 4 * 2);
            EXPECT_EQ(static_cast<const WORD*>(data)[0], 65535);
        }
        else
            in.SkipRecord();
    }
    EXPECT_EQ(rejection, 0);
    EXPECT_EQ(saturation, 65535);
}

TEST(AvioStream, CompositesThatAreIncompleteOrBroken)
{
    TempDir dir;
    const std::string path = dir.File("doc.bin");
    struct Case
    {
        const char* name;
        Composite composite;
        ETPicFileType type;
        unsigned flags;
        bool loads;
        ECameraId camera;
        WORD pixel;
    };
    Composite noCamera;
    noCamera.camera = false;
    Composite unknown;
    unknown.cameraKey = "CAMERA_NONE";
    Composite equal;
    // Both limits become 2500, a scale without any span, which the load must refuse.
    equal.saturation = equal.rejection;
    Composite early;
    early.pixelsFirst = true;
    Composite bright;
    bright.pixel = 16000;
    Composite badA;
    badA.badCoefficients = true;
    // Without a camera record the type supplies its own camera. An unknown key gives the IRI type
    // 2 its own id but the TVS8500 type 0, while a known key wins even under another type: camera
    // 7 with type 3. Pixels ahead of the size fail only when pixels are asked for.
    const Case cases[] = {
        {"no camera, IRI", noCamera, 7, CKaloType::lfPixels, true, 7, 100},
        {"no camera, sample", noCamera, 202, CKaloType::lfPixels, true, kCameraSample, 100},
        {"no camera, TVS8500", noCamera, 3, CKaloType::lfPixels, true, 3, 100},
        {"unknown camera, IRI", unknown, 2, CKaloType::lfPixels, true, 2, 100},
        {"unknown camera, TVS8500", unknown, 3, CKaloType::lfPixels, true, 0, 100},
        {"equal limits", equal, 7, CKaloType::lfPixels, false, 0, 0},
        {"pixels before the size", early, 7, CKaloType::lfPixels, false, 0, 0},
        {"pixels before the size, header only", early, 7, 0, true, 7, 0},
        {"bright pixel, IRI", bright, 7, CKaloType::lfPixels, true, 7, 4095},
        {"bright pixel, TVS8500", bright, 3, CKaloType::lfPixels, true, 7, 16000},
        {"coefficients not binary", badA, 7, CKaloType::lfPixels, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteImage(path, [&](IOStream& out) { WriteComposite(out, c.composite); });
        // A fresh thermogram per case keeps values of the previous load out of the checks.
        CRefcountPtr<CThermo> t = CThermo::Create();
        const BOOL loaded = ReadImage(Type(c.type), path, t, c.flags);
        EXPECT_EQ(loaded != FALSE, c.loads) << Type(c.type).GetLastError().GetString();
        if (!c.loads)
        {
            // A refused load must also leave a message; ReadImage emptied it beforehand.
            EXPECT_FALSE(Type(c.type).GetLastError().IsEmpty());
            continue;
        }
        EXPECT_EQ(t->m_cameraId, c.camera);
        EXPECT_EQ(t->m_typeId, c.type);
        // The header-only case reads no pixels, so m_raw must not be touched there.
        if (c.flags & CKaloType::lfPixels)
        {
            EXPECT_EQ(t->m_raw[0], c.pixel);
        }
        // The 200-degree range is divided by 16384 for TVS8500, about 0.012, and by 4096
        // otherwise, about 0.049.
        EXPECT_NEAR(t->m_sensitivity, 200.0 / (c.type == 3 ? 16384 : 4096), 1e-12);
        // Saturation 3000 divided by the coefficient 10 is 300 K.
        EXPECT_NEAR(t->m_currentMax, KelvinToCurrentUnit(300), 1e-3);
        EXPECT_EQ(t->m_emissivity, 1);
        EXPECT_NEAR(t->m_ambient, KelvinToCurrentUnit(293.15), 1e-9);
        EXPECT_EQ(t->m_distance, 1);
    }
}

} // namespace
} // namespace quarnet::test
