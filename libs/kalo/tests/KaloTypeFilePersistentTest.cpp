// Image types kept inside document streams as the bytes of their own files.
#include "kalo/types/KaloTypeFilePersistent.h"
#include "StubKaloType.h"
#include "basalt/GPSFrame.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{

// Its files are "TFP1", the type id, the width and the height (32 bits each).
class FileType : public quarnet::test::StubKaloType<CKaloTypeFilePersistent>
{
public:
    // The stub's file is 16 bytes long, 4 of magic and 3 x 4 of fields. With failSave set it
    // returns before the first write, so the error text is the only trace of the attempt.
    BOOL Save(const CThermo* thermo, CFile& file, const double*) override
    {
        if (failSave)
        {
            SetLastError(CString("disk full"));
            return FALSE;
        }
        // Load reads the fields back in this order and size, so the two must change together.
        const int32_t fields[3] = {thermo->m_typeId, thermo->m_width, thermo->m_height};
        file.Write("TFP1", 4);
        file.Write(fields, sizeof(fields));
        return TRUE;
    }
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override
    {
        // Kept so that a test can see whether the flags given to the stream overload arrive here
        // unchanged.
        lastFlags = flags;
        char magic[4] = {};
        int32_t fields[3] = {};
        // Both reads are checked before the thermogram is touched, so a wrong magic or a file cut
        // inside the fields leaves its type and size as they were.
        if (file.Read(magic, 4) != 4 || std::memcmp(magic, "TFP1", 4) != 0 ||
            file.Read(fields, sizeof(fields)) != sizeof(fields))
        {
            SetLastError(CString("not a TFP1 file"));
            return FALSE;
        }
        thermo->m_typeId = fields[0];
        thermo->m_width = fields[1];
        thermo->m_height = fields[2];
        return TRUE;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == featureKeepsGps && keepsGps; }

    using StubKaloType<CKaloTypeFilePersistent>::Load;
    using StubKaloType<CKaloTypeFilePersistent>::Save;

    bool failSave = false;
    bool keepsGps = false;
    unsigned lastFlags = 0;
};

CRefcountPtr<CThermo> Sample()
{
    auto t = CThermo::Create();
    t->m_typeId = 77;
    t->m_width = 4;
    t->m_height = 3;
    // These two flags are the whole mask. The round trip compares it as one value, so a flag
    // gained or lost on the way shows.
    t->m_presence = CThermo::pfAmbient | CThermo::pfEmissivity;
    t->m_ambient = 21.5;
    t->m_emissivity = 0.9;
    t->m_gps = new CGPSFrame();
    t->m_gps->m_time = "10:11:12";
    t->m_gps->m_latitude = 48.5;
    t->m_gps->m_longitude = 9.25;
    return t;
}

// The thermogram saved as the record "image"; the names of the records inside it.
std::vector<std::string> SaveToStream(FileType& type, const CThermo* thermo, CStreamMemory& stream, BOOL& ok)
{
    stream.BeginRecordOut("image");
    ok = type.Save(thermo, &stream, nullptr);
    stream.SeekBegin();
    std::vector<std::string> names;
    CString name;
    if (!ok || !stream.BeginRecordIn(name))
        return names;
    // The names wanted are one level down, inside "image", so its composite has to be entered
    // before the loop.
    stream.BeginCompositeIn();
    while (stream.BeginRecordIn(name))
    {
        names.push_back(name.GetString());
        // Only the name has been read so far; the content must be passed over before the next
        // record's name can be read.
        stream.SkipRecord();
    }
    // Rewound once more, because the caller may load from the same stream afterwards.
    stream.SeekBegin();
    return names;
}

// The outer record's name must be taken off the stream first, because Load starts at the record's
// content.
BOOL LoadFromStream(FileType& type, CThermo* thermo, CStreamMemory& stream)
{
    CString name;
    EXPECT_TRUE(stream.BeginRecordIn(name));
    return type.Load(thermo, &stream, CKaloType::lfPixels);
}

TEST(KaloTypeFilePersistentTest, StreamKeepsTheFileTheHeaderAndThePosition)
{
    FileType type;
    auto thermo = Sample();
    CStreamMemory stream;
    BOOL ok = FALSE;
    const auto names = SaveToStream(type, thermo, stream, ok);
    ASSERT_TRUE(ok);
    // The file bits, at least one header record and the extra data; the two checks below fix which
    // come first and last.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "filebits");
    EXPECT_EQ(names.back(), "kalo_extra_data");

    auto back = CThermo::Create();
    ASSERT_TRUE(LoadFromStream(type, back, stream));
    EXPECT_EQ(type.lastFlags, CKaloType::lfPixels);
    EXPECT_EQ(back->m_typeId, 77);
    EXPECT_EQ(back->m_width, 4);
    EXPECT_EQ(back->m_height, 3);
    EXPECT_NEAR(back->m_ambient, 21.5, 1e-9);
    EXPECT_EQ(back->m_emissivity, 0.9);
    EXPECT_EQ(back->m_presence, thermo->m_presence);
    ASSERT_NE(back->m_gps, nullptr);
    EXPECT_EQ(back->m_gps->m_latitude, 48.5);
    EXPECT_EQ(back->m_gps->m_time, "10:11:12");
}

TEST(KaloTypeFilePersistentTest, ExtraDataOnlyForValidPositionsTheFileCannotKeep)
{
    struct Case
    {
        const char* what;
        bool keepsGps;
        double latitude;
        bool withFrame;
        bool written;
    };
    // Each later row breaks one condition of the first, which is the only row that writes the
    // record. 91 is out of range because latitudes end at 90 degrees.
    const Case cases[] = {
        {"valid position", false, 48.5, true, true},
        {"file keeps the position", true, 48.5, true, false},
        {"latitude out of range", false, 91, true, false},
        {"no frame", false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileType type;
        type.keepsGps = c.keepsGps;
        auto thermo = Sample();
        thermo->m_gps->m_latitude = c.latitude;
        if (!c.withFrame)
        {
            // The pointer is cleared after the delete so that Save finds no frame instead of a
            // destroyed one. The latitude is set before this, while there is still a frame to hold
            // it.
            delete thermo->m_gps;
            thermo->m_gps = nullptr;
        }
        CStreamMemory stream;
        BOOL ok = FALSE;
        const auto names = SaveToStream(type, thermo, stream, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(std::count(names.begin(), names.end(), "kalo_extra_data"), c.written ? 1 : 0);
    }
}

TEST(KaloTypeFilePersistentTest, FailuresGiveFalseWithATextOfTheirOwn)
{
    FileType type;
    {
        type.failSave = true;
        CStreamMemory stream;
        stream.BeginRecordOut("image");
        EXPECT_FALSE(type.Save(Sample(), &stream, nullptr));
        EXPECT_EQ(type.GetLastError(), "disk full");
        type.failSave = false;
    }

    struct Case
    {
        const char* what;
        std::function<void(IOStream&)> content;
        // False where the load returns FALSE but leaves the last error empty, as it does for a
        // record without file bits.
        bool leavesText;
    };
    const Case cases[] = {
        {"file bits as text",
         [](IOStream& s)
         {
             s.BeginRecordOut("filebits");
             s.WriteStr("TFP1");
         },
         true},
        {"file bits of another format",
         [](IOStream& s)
         {
             s.BeginRecordOut("filebits");
             s.WriteBin("XXXX", 4);
         },
         true},
        {"no file bits",
         [](IOStream& s)
         {
             s.BeginRecordOut("emissivity");
             s.WriteDbl(0.5);
         },
         false},
        {"header record of the wrong kind",
         [](IOStream& s)
         {
             s.BeginRecordOut("ambient_k");
             s.WriteStr("warm");
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One type serves all the rows, so a text left by the row before would spoil the row that
        // expects none.
        type.ResetLastError();
        CStreamMemory stream;
        stream.BeginRecordOut("image");
        stream.BeginCompositeOut();
        c.content(stream);
        stream.EndCompositeOut();
        stream.SeekBegin();
        auto thermo = CThermo::Create();
        EXPECT_FALSE(LoadFromStream(type, thermo, stream));
        EXPECT_EQ(!type.GetLastError().IsEmpty(), c.leavesText);
    }
}

} // namespace
