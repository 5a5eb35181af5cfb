// Saving and opening the thermogram document: the document record of image streams, the
// placeholder name, failed saves that keep the old file, OLE closing, titles and collection files.
#include "afx/Archive.h"
#include "afx/ModalHook.h"
#include "basalt/IStreamBinary.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using quarnet::testing::GradientImage;

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names of the records inside the document record, in file order.
std::vector<std::string> DocumentRecordNames(const std::string& path)
{
    CIStreamBinary stream(path.c_str());
    CImageStreamReader reader(&stream);
    std::vector<std::string> names;
    if (!reader.EnterDocument())
        return names;
    CString name;
    while (stream.BeginRecordIn(name))
    {
        names.push_back(name.GetString());
        stream.SkipRecord();
    }
    return names;
}

class ThermoDocStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterTestTypes(true);
        m_previousHook = afx::SetModalHook(
            [this](const afx::ModalRequest& r, afx::ModalAnswer& a)
            {
                requests.push_back(r);
                a.result = IDOK;
                return true;
            });
    }
    void TearDown() override { afx::SetModalHook(m_previousHook); }

    // A 64 x 48 gradient in the universal format, written to the folder.
    std::string WriteGradientFile(const std::string& name)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        GradientImage(64, 48).LoadThermo(thermo, 1);
        const std::string path = dir.File(name);
        EXPECT_TRUE(GetKaloTypeDrastic().Save(thermo, CString(path.c_str()), nullptr));
        return path;
    }

    test::TempDir dir;
    std::vector<afx::ModalRequest> requests;
    afx::ModalHook m_previousHook;
};

TEST_F(ThermoDocStorageTest, StreamSaveWritesTheRecordInOrderAndReadsBack)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string target = dir.File("gradient.zvki");
    {
        ThermoDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
        EXPECT_EQ(doc.GetTitle(), "gradient.irsu - [Image]");
        doc.SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc.OnSaveDocument(target.c_str()));
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_EQ(DocumentRecordNames(target),
              (std::vector<std::string>{"original_path", "original_filename", GetKaloTypeDrastic().GetName().GetString(),
                                        "plenarix_collection"}));
    EXPECT_TRUE(CImageStreamInfo::IsImageStreamFile(CString(target.c_str())));
    const std::vector<uint8_t> bytes = ReadBytes(target);
    test::SaveFuzzSeed("apps/korvalis/document/fuzz/corpus/document_record", "gradient",
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    // Read back through the archive, as an embedding container would hand it over.
    ThermoDoc back;
    CFile file(target.c_str(), CFile::modeRead);
    CArchive archive(&file, CArchive::load);
    back.Serialize(archive);
    ASSERT_NE(back.GetThermo(), nullptr);
    EXPECT_EQ(back.GetThermo()->m_width, 64);
    EXPECT_EQ(back.GetThermo()->m_height, 48);
    EXPECT_EQ(std::string(back.GetImagePath().GetString()), source);
    EXPECT_EQ(back.GetImageFileName(), "gradient.irsu");
}

TEST_F(ThermoDocStorageTest, PlaceholderNameLoadsThePlaceholderWithoutReadingTheFile)
{
    const std::string path = dir.File("EMPTY_PLACEHOLDER.ZVKIMAGE");
    WriteBytes(path, "not an image at all");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(doc.IsImageSetEmpty());
    ASSERT_NE(doc.GetThermo(), nullptr);
    EXPECT_EQ(doc.GetThermo()->m_width, 160);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ThermoDocStorageTest, AnUnreadableFileFailsToOpenAndChangesNothing)
{
    const std::string path = dir.File("cut.zvki");
    WriteBytes(path, std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8));
    ThermoDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(doc.IsImageSetEmpty());
}

TEST_F(ThermoDocStorageTest, AFailedSaveLeavesTheOldFileWholeAndTheDocumentModified)
{
    const std::string target = dir.File("kept.zvki");
    const std::string old = "the previous file";
    WriteBytes(target, old);

    struct Case
    {
        const char* what;
        CRefcountPtr<CPreloadImage> image;
        bool live;
    };
    // An image whose type the stream cannot name fails after the record was begun; a live frame
    // has nothing to refer to and is refused before anything is written.
    const Case cases[] = {{"unknown type", GradientImage::Make(8, 6, static_cast<ETPicFileType>(4242)), false},
                          {"live frame", GradientImage::Make(8, 6), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        requests.clear();
        ThermoDoc doc;
        ASSERT_TRUE(c.live ? doc.ShowLiveImage(c.image) : doc.OpenImage(c.image, 0, 0));
        doc.SetModifiedFlag(TRUE);
        EXPECT_FALSE(doc.OnSaveDocument(target.c_str()));
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>(old.begin(), old.end()));
        EXPECT_FALSE(std::ifstream(target + ".saving~").good());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, afx::ModalKind::MessageBox);
        EXPECT_TRUE(requests[0].type & MB_ICONERROR);
    }
}

TEST_F(ThermoDocStorageTest, AnImageFormatSaveGoesToTheTypeOfTheExtension)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    const std::string copy = dir.File("copy.irsu");
    ASSERT_TRUE(doc.OnSaveDocument(copy.c_str()));
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    EXPECT_TRUE(GetKaloTypeDrastic().Load(loaded, CString(copy.c_str()), 1));
    EXPECT_EQ(loaded->m_width, 64);

    doc.SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc.OnSaveDocument(dir.File("copy.nosuchformat").c_str()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().type & MB_ICONERROR);
}

TEST_F(ThermoDocStorageTest, AContainerClosingTheObjectKeepsTheUsersImages)
{
    ThermoDoc* doc = new ThermoDoc;
    const std::string source = WriteGradientFile("gradient.irsu");
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    EXPECT_FALSE(doc->IsReleasable());
    doc->OnClose(OLECLOSE_NOSAVE);
    ASSERT_EQ(ThermoDoc::GetLastCreated(), doc);
    EXPECT_FALSE(doc->IsImageSetEmpty());
    doc->OnFinalRelease();
    EXPECT_EQ(ThermoDoc::GetLastCreated(), doc);
    EXPECT_TRUE(ThermoDocFileCommands(doc).Close());
    EXPECT_EQ(ThermoDoc::GetLastCreated(), nullptr);
}

TEST_F(ThermoDocStorageTest, CollectionFilesLoadFromStreamsAndRefuseBrokenOnes)
{
    EXPECT_EQ(ThermoDocFileCommands::OpenCollectionFilter(), "Collections (*.clt;*.zvki)|*.clt;*.zvki||");
    EXPECT_EQ(ThermoDocFileCommands::SaveCollectionFilter(), "Collections(*.clt)|*.clt||");

    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string stream = dir.File("stored.zvki");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    ASSERT_TRUE(doc.OnSaveDocument(stream.c_str()));

    ThermoDocFileCommands commands(&doc);
    doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(commands.LoadCollectionFile(CString(stream.c_str())));
    EXPECT_FALSE(doc.IsModified());

    const std::string broken = dir.File("broken.clt");
    WriteBytes(broken, "plenarix_collection={{{");
    doc.SetModifiedFlag(TRUE);
    requests.clear();
    EXPECT_FALSE(commands.LoadCollectionFile(CString(broken.c_str())));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].type & MB_ICONERROR);
}

TEST_F(ThermoDocStorageTest, TitlesNameTheHostAndTheLiveState)
{
    struct Supply : RealtimeSupply
    {
        bool live, healthy;
        Supply(bool l, bool h) : live(l), healthy(h) {}
        bool IsAcquiring() const override { return true; }
        bool IsLive() const override { return live; }
        bool IsHealthy() const override { return healthy; }
    };
    struct Case
    {
        bool live, healthy;
        const char* title;
    };
    const Case cases[] = {{true, true, "<LIVE> - a.irsu - [Image]"},
                          {false, true, "<HOLD> - a.irsu - [Image]"},
                          {true, false, "<CONNECTION LOST> - a.irsu - [Image]"}};
    ThermoDoc doc;
    for (const Case& c : cases)
    {
        doc.SetRealtimeSupply(new Supply(c.live, c.healthy));
        doc.SetTitleText("a.irsu");
        EXPECT_EQ(doc.GetTitle(), c.title);
    }
    doc.SetRealtimeSupply(nullptr);
    doc.SetTitleText("a.irsu");
    EXPECT_EQ(doc.GetTitle(), "a.irsu - [Image]");
}
} // namespace
