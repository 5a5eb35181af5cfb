// Image streams: a thermogram written into the document record and read back whole, a type the
// library does not know refused, memory images handing out copies, and time stamp texts.
#include "kalo/core/ImageStream.h"

#include "basalt/DateTime.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using namespace quarnet;

// Width and height are set before AllocRawData, which takes no size of its own. The twelve pixels
// rise in steps of 7 from 3000 to 3077, so each value is unique and a shifted or swapped pixel
// would show.
CRefcountPtr<CThermo> SmallThermo(ETPicFileType type)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = type;
    thermo->m_cameraId = test::kLinearCameraId;
    thermo->m_width = 4;
    thermo->m_height = 3;
    thermo->m_valueFlags = CThermo::vfTemperatureMetric;
    EXPECT_TRUE(thermo->AllocRawData());
    for (int i = 0; i < 12; ++i)
        thermo->m_raw[i] = static_cast<WORD>(3000 + 7 * i);
    return thermo;
}

TEST(ImageStreamTest, AThermogramWrittenIntoTheDocumentReadsBackWithItsPixels)
{
    test::RegisterTestTypes(true);
    test::TempDir dir;
    const std::string path = dir.File("one.zvki");
    // The result of GetType is dereferenced unchecked, so the test types have to be registered
    // before this line.
    CKaloType& streamType = *CKalo::GetType(test::kCalibratedTypeId);
    {
        // The inner block destroys the writer and then the output stream before the file is opened
        // for reading. The writer holds a pointer to the stream and so is declared after it.
        CRefcountPtr<CThermo> source = SmallThermo(streamType.GetId());
        COStreamBinary out(path.c_str());
        CImageStreamWriter writer(&out, 1);
        writer.WriteKaloImage(source);
        writer.Close();
    }
    EXPECT_TRUE(CImageStreamInfo::IsImageStreamFile(CString(path.c_str())));
    EXPECT_EQ(CImageStreamInfo::GetImageStreamFileExt(), "zvki");

    CIStreamBinary in(path.c_str());
    CImageStreamReader reader(&in);
    // Reading follows the nesting of the file: enter the document, open the record, then read the
    // image. The record's name is the type's name, which tells a reader which type to pass to
    // ReadKaloImage.
    ASSERT_TRUE(reader.EnterDocument());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    ASSERT_EQ(name, streamType.GetName());
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    reader.ReadKaloImage(&streamType, loaded, CKalo::lfPixels);
    ASSERT_EQ(loaded->m_width, 4);
    ASSERT_NE(loaded->m_raw, nullptr);
    EXPECT_EQ(loaded->m_raw[11], 3000 + 77);

    // Memory images hand out copies with the pixels, and take the path the host gives them.
    CRefcountPtr<CPreMemoryImage> memory = CPreMemoryImage::Create(loaded);
    memory->SetSingleImagePath("/data/roof/one.irsu");
    EXPECT_EQ(memory->GetFileName(), "one.irsu");
    EXPECT_EQ(memory->GetPreImageClassId(), "memory");
    CRefcountPtr<CThermo> copy = CThermo::Create();
    ASSERT_TRUE(memory->LoadThermo(copy, CKalo::lfPixels));
    // Different buffers with equal content: pixel 5 is 3000 + 7 * 5 = 3035 in both, yet changing
    // the copy cannot reach the loaded image.
    ASSERT_NE(copy->m_raw, loaded->m_raw);
    EXPECT_EQ(copy->m_raw[5], loaded->m_raw[5]);
}

TEST(ImageStreamTest, AnImageOfAnUnknownTypeIsRefused)
{
    test::TempDir dir;
    const std::string path = dir.File("bad.zvki");
    COStreamBinary out(path.c_str());
    CImageStreamWriter writer(&out, 1);
    CRefcountPtr<CThermo> thermo = SmallThermo(static_cast<ETPicFileType>(4242));
    bool thrown = false;
    try
    {
        writer.WriteKaloImage(thermo);
    }
    catch (CException* e)
    {
        // The exception is caught by pointer, so it has to be released through its own Delete. The
        // flag makes the test fail if nothing is thrown.
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

// The date in the user's date format, as every other date the programs show.
TEST(ImageStreamTest, TimestampTextsSplitDateAndTimeInTheUsersDateFormat)
{
    test::ScopedQuarnetRoot root;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // Both texts start non-empty, so the checks prove that a thermogram without a date clears them
    // rather than leaving them untouched.
    CString date = "x", time = "x";
    ImageTimestampDisplayString(thermo, &date, &time);
    EXPECT_TRUE(date.IsEmpty());
    EXPECT_TRUE(time.IsEmpty());
    // Day 5 and month 3 differ, so swapped fields would show, and the single digits check the
    // padding with zeros.
    ASSERT_TRUE(MakeOleDate(&thermo->m_dateTime, 2024, 3, 5, 14, 7, 9, 0));
    for (const auto& [format, text] :
         {std::pair<int, const char*>{0, "05.03.2024"}, {1, "03/05/2024"}, {2, "2024-03-05"}})
    {
        ASSERT_TRUE(CDateTime::SetDateFormat(format));
        ImageTimestampDisplayString(thermo, &date, &time);
        EXPECT_EQ(date, text) << format;
        EXPECT_EQ(time, "14:07:09");
    }
    // The loop ends with format 2 set; dropping it here keeps that choice from reaching later
    // tests.
    ForgetDateFormatSetting();
}
} // namespace
