// A thermogram stored in a document stream by the universal type: found by its type record
// behind unrelated records, loaded with its pixels and given the file's title.
#include "basalt/OStreamBinary.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
using namespace quarnet;

// The outer records are written by hand and only the image record comes from the universal type's
// own Save, so the test covers how LoadStreamDocument finds its way through the document.
TEST(StreamDocumentLoadTest, ThermogramLoadsFromItsTypeRecord)
{
    CRefcountPtr<CThermo> source = CThermo::Create();
    source->m_typeId = test::kLinearTypeId;
    source->m_cameraId = test::kLinearCameraId;
    source->m_width = 4;
    source->m_height = 3;
    source->m_valueFlags = CThermo::vfTemperatureMetric;
    ASSERT_TRUE(source->AllocRawData());
    // Raw values run from 2900 to 2955. The width of 4 is already even, so rows need no padding
    // and one running index reaches the 12 pixels.
    for (int i = 0; i < 12; ++i)
        source->m_raw[i] = static_cast<WORD>(2900 + 5 * i);

    test::TempDir dir;
    const std::string path = dir.File("Halle 3.zvk");
    CKaloType& universal = GetKaloTypeDrastic();
    {
        // The block ends the writer's life before the file is opened again for reading below.
        COStreamBinary out(path.c_str());
        out.BeginRecordOut("zvk_document");
        out.BeginCompositeOut();
        out.BeginRecordOut("plenarix_collection");
        out.WriteInt(1);
        // The record carries the name the type reports for itself, so the test follows if that
        // name changes.
        out.BeginRecordOut(universal.GetName().GetString());
        out.BeginCompositeOut();
        out.BeginRecordOut("notes");
        out.WriteStr("skipped");
        out.BeginRecordOut("image");
        ASSERT_TRUE(universal.Save(source, &out, nullptr)) << universal.GetLastError().GetString();
        out.EndCompositeOut();
        out.EndCompositeOut();
    }

    std::ifstream saved(path, std::ios::binary);
    test::SaveFuzzSeed("libs/kalo/fuzz/corpus/stream_document", "universal_thermogram",
                       std::vector<uint8_t>{std::istreambuf_iterator<char>(saved), {}});

    CRefcountPtr<CThermo> loaded = CThermo::Create();
    CString error;
    ASSERT_EQ(LoadStreamDocument(CString(path.c_str()), loaded, CKalo::lfPixels, &error), 1) << error.GetString();
    // The source was of the linear type. What comes back is a universal thermogram, because the
    // type that wrote the record also reads it.
    EXPECT_EQ(loaded->m_typeId, universal.GetId());
    ASSERT_EQ(loaded->m_width, 4);
    ASSERT_EQ(loaded->m_height, 3);
    ASSERT_NE(loaded->m_raw, nullptr);
    // The title is the bare file name with its extension and its space, without the directory.
    EXPECT_STREQ(loaded->m_fileTitle, "Halle 3.zvk");
    EXPECT_TRUE(loaded->m_presence & CThermo::pfFileTitle);
}

} // namespace
