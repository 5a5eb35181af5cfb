// The subtraction filter with the document's subtrahend cache: files of the linear test type
// loaded once and shared, prepared again after changes, in-memory images of live frames, and
// paths that must not be opened.
#include "korvalis/document/SubtrahendCache.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/filters/tests/support/LogCapture.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{
// Each test starts from one document with a loaded image and drives its cache in two ways:
// directly, by path or by thermogram, and through subtraction filters, which reach it through an
// installed finder. A filter counts as a user of its path from construction, before it joins a
// chain. A lookup hands out the shared subtrahend prepared with the document's corrections,
// changes in the document drop that prepared state, and a purge removes path entries that have no
// users left. The file type is registered in a global environment because the fixture's
// constructor already loads such a file.
class TypesEnvironment : public testing::Environment
{
public:
    void SetUp() override { RegisterOwnFormatTypes(); }
};
// The variable exists only to make the call during static initialisation, before the tests run.
// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TypesEnvironment);

// A document showing a 4 x 3 linear image (raw 2930 + 10 i), and subtrahend files beside it.
class SubtrahendCacheTest : public testing::Test
{
protected:
    // Uses EXPECT rather than ASSERT because the fatal macros return from the function, which a
    // constructor does not allow.
    SubtrahendCacheTest()
    {
        std::vector<uint16_t> raw;
        // The values run from 2930 to 3040. Only pixel 0 equals the flat 2930 of the subtrahend
        // files, so its difference must be zero while pixel 11 must end up higher.
        for (int i = 0; i < 12; ++i)
            raw.push_back(static_cast<uint16_t>(2930 + 10 * i));
        const CString image = Write("image.lin", 4, 3, raw);
        same = Write("same.lin", 4, 3, std::vector<uint16_t>(12, 2930));
        small = Write("small.lin", 2, 2, std::vector<uint16_t>(4, 2930));
        CRefcountPtr<CPreloadImage> frame = CPreloadImage::CreateSingleImage(image);
        EXPECT_TRUE(frame);
        PreloadImageVector frames{frame};
        EXPECT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
        EXPECT_EQ(1, doc.SelectFrame(0));
        cache = doc.GetSubtrahendCache();
    }

    // Returns the full path, which is also the key the tests use to ask the cache about the file.
    CString Write(const char* name, uint16_t width, uint16_t height, const std::vector<uint16_t>& raw)
    {
        ByteBuilder b;
        b.Raw(LinearImage(width, height, raw));
        const std::string path = dir.File(name);
        b.WriteFile(path);
        return CString(path.c_str());
    }
    // Fills in only the common source; everything else in the parameters keeps its default.
    static CompositeSubtractParams Common(const CString& path)
    {
        CompositeSubtractParams params;
        params.common.source = SubtractParams::kSourceFile;
        params.common.image_path = path;
        return params;
    }
    static CRefcountPtr<AnaFilterSubtraction> Make(const CompositeSubtractParams& params)
    {
        return CRefcountPtr<AnaFilterSubtraction>(
            new AnaFilterSubtraction(&AnaFilterSubtraction::ClassInfo::Instance(), params));
    }
    // Copies the values, so a later ApplyFilters cannot alter a snapshot taken earlier.
    static std::vector<double> Temperatures(const CThermo* thermo)
    {
        const size_t n = static_cast<size_t>(thermo->m_width) * static_cast<size_t>(thermo->m_height);
        return std::vector<double>(thermo->m_temperatures, thermo->m_temperatures + n);
    }

    // Declared before the document so that it is destroyed after it.
    TempDir dir;
    ThermoDoc doc;
    // Borrowed from the document and not reference counted here.
    SubtrahendCache* cache = nullptr;
    CString same, small;
};

TEST_F(SubtrahendCacheTest, TheDocumentsChainSubtractsAFileItsCacheLoadedOnce)
{
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(static_cast<SubtrahendSource*>(cache), GetDocumentSubtrahendCache())
        << "the document's constructor installs the finder";
    // Taken before the filter is added; both comparisons below measure against these values.
    const std::vector<double> before = Temperatures(doc.GetThermo());

    CRefcountPtr<AnaFilter> filter = Make(Common(same));
    EXPECT_EQ(1, cache->GetUseCount(same));
    doc.GetFilterList()->Add(filter);
    ASSERT_NE(nullptr, doc.GetFilterList()->GetEmissivityFilter()) << "the document corrects its image";
    doc.ApplyFilters(1);

    CRefcountPtr<CThermo> subtrahend = cache->GetByPath(same);
    ASSERT_TRUE(subtrahend);
    EXPECT_EQ(subtrahend, cache->GetByPath(same)) << "one subtrahend per path";
    const std::vector<double> after = Temperatures(doc.GetThermo());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(before[i] - subtrahend->m_temperatures[i], after[i]) << i;
        EXPECT_DOUBLE_EQ(after[i], doc.GetThermo()->m_imageFiltered[i]) << i;
    }
    // A tolerance is used because EXPECT_DOUBLE_EQ allows only a few units in the last place,
    // which is next to nothing around zero.
    EXPECT_NEAR(0.0, after[0], 1e-9) << "equal raw values under equal corrections";
    EXPECT_GT(after[11], after[0]);

    // A smaller subtrahend changes the top-left 2 x 2 only.
    CString error;
    // The filter is changed while it sits in the chain, so the chain has to be applied again
    // before the result shows.
    ASSERT_TRUE(static_cast<AnaFilterSubtraction&>(*filter).SetParams(Common(small), &error)) << error.GetString();
    doc.ApplyFilters(1);
    const std::vector<double> partly = Temperatures(doc.GetThermo());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Rows are stored one after another: x = 1, y = 2 gives index 9, which lies outside
            // the 2 x 2 corner and must equal before[9]. That also proves the second run starts
            // from the unsubtracted image and not from the first result.
            const size_t i = static_cast<size_t>(y * 4 + x);
            // Inside the corner the result matches the first run, since both files hold raw 2930
            // there.
            if (x < 2 && y < 2)
                EXPECT_DOUBLE_EQ(after[i], partly[i]) << x << "," << y;
            else
                EXPECT_DOUBLE_EQ(before[i], partly[i]) << x << "," << y;
        }
}

TEST_F(SubtrahendCacheTest, FiltersOnOnePathShareOneEntryThatGoesAtTheNextPurgeAfterTheLastUse)
{
    CRefcountPtr<AnaFilterSubtraction> first = Make(Common(same));
    CRefcountPtr<AnaFilterSubtraction> second = Make(Common(same));
    EXPECT_EQ(2, cache->GetUseCount(same));
    CString error;
    // Changing the path moves the use: the old entry drops from 2 to 1 and the new one starts at
    // 1.
    EXPECT_TRUE(second->SetParams(Common(small), &error));
    EXPECT_EQ(1, cache->GetUseCount(same));
    EXPECT_EQ(1, cache->GetUseCount(small));

    // Releasing the last reference destroys the filter, which gives up its use of the path.
    first = nullptr;
    EXPECT_EQ(0, cache->GetUseCount(same)) << "kept until the next purge";
    // A lookup does not count as a use, so the purge below still removes the entry.
    EXPECT_TRUE(cache->GetByPath(same));
    cache->Purge();
    // -1 means there is no entry at all, while 0 means an entry without users.
    EXPECT_EQ(-1, cache->GetUseCount(same));
    EXPECT_EQ(std::vector<CString>{small}, cache->GetNames());
}

TEST_F(SubtrahendCacheTest, OnlyARegularFileHoldingOneImageIsOpened)
{
    const std::string fifo = dir.File("pipe.lin");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so code that opened it would hang the test rather than fail it.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::filesystem::create_directory(dir.File("folder.lin"));
    // A link is judged by its target, here a regular image file, so it is expected to load.
    std::filesystem::create_symlink(std::string(same.GetString()), dir.File("link.lin"));
    ByteBuilder junk;
    junk.Raw(std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    junk.WriteFile(dir.File("junk.lin"));

    const CString notSingle = NotSingleImageText();
    struct Case
    {
        std::string path;
        bool loads;
    } cases[] = {{fifo, false},
                 {dir.File("folder.lin"), false},
                 {dir.File("missing.lin"), false},
                 {dir.File("junk.lin"), false},
                 {dir.File("link.lin"), true}};
    for (const Case& c : cases)
    {
        const CString path(c.path.c_str());
        CString error;
        EXPECT_EQ(c.loads, cache->Use(path, true, &error)) << c.path;
        if (!c.loads)
        {
            EXPECT_EQ(path + "\n" + notSingle, error) << c.path;
            // A refused path leaves no entry behind.
            EXPECT_EQ(-1, cache->GetUseCount(path));
        }
        EXPECT_EQ(c.loads, CPreloadImage::IsSingleImage(path, CPreloadImage::kCheckHeader)) << c.path;
    }

    // The dialog's check says so in a message box.
    {
        ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_FALSE(CheckSingleImageFile(CString(fifo.c_str())));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CString(fifo.c_str()) + "\n" + notSingle, script.Requests()[0].text);
        EXPECT_NE(0u, script.Requests()[0].type & MB_ICONERROR);
    }
    EXPECT_TRUE(CheckSingleImageFile(same));
}

TEST_F(SubtrahendCacheTest, AStoredChainNamingAPipeLoadsWithoutOpeningItAndLogsWhy)
{
    LogCapture log;
    const std::string fifo = dir.File("stored.lin");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

    // Builds the stored chain by saving a real filter as text and reading it back, so the format
    // is not spelled out here.
    COStreamText out;
    out.BeginRecordOut("filters");
    AnaFilterList stored;
    stored.Add(CRefcountPtr<AnaFilter>(Make(Common(CString(fifo.c_str())))));
    stored.Save(&out);

    CIStreamText in;
    in.OpenFromString(out.GetString(), "test");
    CString name;
    // The record has to be entered before the chain can load from it.
    ASSERT_TRUE(in.BeginRecordIn(name));
    AnaFilterList* chain = doc.GetFilterList();
    chain->Load(&in, doc.GetThermo());
    auto* filter = dynamic_cast<AnaFilterSubtraction*>(chain->FindByType(AnaFilterSubtraction::kTypeId));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(CString(fifo.c_str()), filter->GetParams().common.image_path) << "the stored parameters stay";
    // The filter stays in the chain but, with its file refused, does not report a change of scale.
    EXPECT_FALSE(filter->ChangesTemperatureScale());
    EXPECT_NE(std::string::npos, log.Read().find(fifo)) << log.Read();
    // Two filters named the pipe, the saved one and the loaded one, and neither left an entry.
    EXPECT_TRUE(cache->GetNames().empty());
}

TEST_F(SubtrahendCacheTest, AChangeOfTheImageChainOrOfTheCompositeSelectionPreparesAgain)
{
    // Held for the whole test so that the path keeps a user and its entry.
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common(same));
    ASSERT_TRUE(cache->GetByPath(same));
    EXPECT_TRUE(cache->IsPrepared(same));

    AnaFilter* emissivity = doc.GetFilterList()->GetEmissivityFilter();
    ASSERT_NE(nullptr, emissivity);
    emissivity->NotifyChanged();
    EXPECT_FALSE(cache->IsPrepared(same)) << "an emissivity change reaches the cache";
    // The change only marked the entry as unprepared; this lookup does the preparing.
    CRefcountPtr<CThermo> subtrahend = cache->GetByPath(same);
    ASSERT_TRUE(subtrahend);
    EXPECT_TRUE(cache->IsPrepared(same));
    EXPECT_EQ(static_cast<AnaFilterEmissivity*>(emissivity)->GetCorrectParameters().GetEmissivity(doc.GetThermo()),
              subtrahend->m_emissivity)
        << "the subtrahend carries the document's correction";

    doc.SetSelectedImageIndex(1);
    EXPECT_FALSE(cache->IsPrepared(same));
    // Prepares the entry again, so that the next check can be credited to the mask and not to the
    // earlier selection change.
    cache->GetByPath(same);
    doc.SetImageMask(1);
    EXPECT_FALSE(cache->IsPrepared(same));
}

TEST_F(SubtrahendCacheTest, AFramesImageIsEnteredOnceAndLivesWhileTheFrameHoldsIt)
{
    CRefcountPtr<CThermo> image = CThermo::Create();
    ASSERT_TRUE(CPreloadImage::CreateSingleImage(same)->LoadThermo(image, CKalo::lfPixels));

    // An image without a path is entered under a generated name, a question mark and a running
    // number.
    CRefcountPtr<CThermo> subtrahend = cache->GetByThermo(image);
    ASSERT_TRUE(subtrahend);
    EXPECT_EQ(std::vector<CString>{"?1"}, cache->GetNames());
    EXPECT_EQ(0, cache->GetUseCount("?1")) << "in-memory subtrahends have no users";
    EXPECT_EQ(subtrahend, cache->GetByThermo(image)) << "found again by its thermogram";
    EXPECT_TRUE(cache->IsPrepared("?1"));
    // Drops the test's own reference, leaving the image variable as the holder outside the cache.
    subtrahend = nullptr;

    // While the image is held elsewhere a purge keeps it; once only the cache holds it, it goes.
    cache->Purge();
    EXPECT_EQ(0, cache->GetUseCount("?1"));
    // Loaded from the 2 x 2 file, so its width tells it apart from the 4-wide file further down.
    CRefcountPtr<CThermo> next = CThermo::Create();
    ASSERT_TRUE(CPreloadImage::CreateSingleImage(small)->LoadThermo(next, CKalo::lfPixels));
    image = nullptr;
    // No purge is called here: entering the new image is enough to clear out the abandoned one.
    // The number is not reused, so the new entry is ?2.
    ASSERT_TRUE(cache->GetByThermo(next));
    EXPECT_EQ(std::vector<CString>{"?2"}, cache->GetNames()) << "the first frame's image is gone";

    // Through the filter: the frame's own image decides.
    CRefcountPtr<CThermo> frame = CThermo::Create();
    // The frame has no pixels loaded; only the subtrahend attached to it matters for the choice.
    GetAutomationExtra(frame)->subtrahends.common = next;
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common(same));
    CRefcountPtr<CThermo> chosen = filter->GetSubtrahend(frame, -1, filter->GetParams().common);
    ASSERT_TRUE(chosen);
    // The parameters name the 4-wide file, so a width of 2 shows that the attached image took
    // precedence.
    EXPECT_EQ(2, chosen->m_width);
    EXPECT_EQ(cache->GetByPath(same)->m_width, 4) << "the file stays for frames without an image";
}
} // namespace
} // namespace quarnet::test
