// Saving and opening the thermogram document: the document record of image streams, the
// placeholder name, failed saves that keep the old file, OLE closing, titles and collection files.
#include "afx/Archive.h"
#include "afx/ModalHook.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "com/Storage.h"
#include "gdi/DC.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoServerItem.h"
#include "korvalis/document/tests/DocumentFileTest.h"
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

// Binary mode keeps the bytes as given, without line-end translation. The temporary stream closes
// at the end of the statement, so the file is complete when the function returns.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using ThermoDocStorageTest = test::DocumentFileTest;
using test::DocumentRecordNames;
using test::ReadBytes;

TEST_F(ThermoDocStorageTest, StreamSaveWritesTheRecordInOrderAndReadsBack)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string target = dir.File("gradient.zvki");
    {
        // The block ends the saving document before the file is examined, so what is read below
        // comes from the file alone.
        ThermoDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
        EXPECT_EQ(doc.GetTitle(), "gradient.irsu - [Image]");
        // Set by hand, so that the cleared flag after the save is the save's doing.
        doc.SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc.OnSaveDocument(target.c_str()));
        EXPECT_FALSE(doc.IsModified());
    }
    // The frame's record carries the name of its image type, between the two path records and the
    // collection.
    EXPECT_EQ(DocumentRecordNames(target),
              (std::vector<std::string>{"original_path", "original_filename",
                                        GetKaloTypeDrastic().GetName().GetString(), "plenarix_collection"}));
    EXPECT_TRUE(CImageStreamInfo::IsImageStreamFile(CString(target.c_str())));
    const std::vector<uint8_t> bytes = ReadBytes(target);
    // The saved bytes also serve as a seed for fuzzing the document record.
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
    // Path and name are those of the image first opened, not of the .zvki file they were read
    // from: the record carries them along.
    EXPECT_EQ(std::string(back.GetImagePath().GetString()), source);
    EXPECT_EQ(back.GetImageFileName(), "gradient.irsu");
}

// Serializes the same record twice into one document. While the document is open from a path,
// loading leaves it alone. After ClearPathOpen the record is taken in, which marks the document
// but does not replace its saved 64 pixel wide frame with the 8 pixel wide one in the record.
TEST_F(ThermoDocStorageTest, AStarredRecordKeepsTheSavedFrameOnShowAndOnlyMarksTheDocument)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string record = dir.File("starred.zvki");
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        GradientImage(8, 6).LoadThermo(thermo, 1);
        // The type is set explicitly because the record is stored under a type name, and the frame
        // was filled by a test image rather than by that type's own loader.
        thermo->m_typeId = GetKaloTypeDrastic().GetId();
        COStreamBinary out(record.c_str());
        CImageStreamWriter writer(&out, 1);
        out.BeginRecordOut("original_path");
        // A path starting with a star stands for a live frame, not for a file on disk.
        out.WriteStr("*live");
        out.BeginRecordOut("original_filename");
        out.WriteStr("live");
        writer.WriteKaloImage(thermo);
        out.BeginRecordOut("plenarix_collection");
        out.WriteStr("not read");
        writer.Close();
    }
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    doc.SetModifiedFlag(FALSE);
    // The archive is read only once the document no longer stands for a file of its own.
    CFile file(record.c_str(), CFile::modeRead);
    CArchive archive(&file, CArchive::load);
    doc.Serialize(archive);
    EXPECT_FALSE(doc.IsModified());
    doc.ClearPathOpen();
    // The first archive may have moved the file position, so the second has to start from the
    // beginning again.
    file.SeekToBegin();
    CArchive again(&file, CArchive::load);
    doc.Serialize(again);
    EXPECT_TRUE(doc.IsModified());
    // 64 is the width of the opened file, whereas the record's frame is 8 wide, so this tells
    // which frame is on show.
    EXPECT_EQ(doc.GetThermo()->m_width, 64);
    EXPECT_EQ(doc.GetImageFileName(), "gradient.irsu");
}

TEST_F(ThermoDocStorageTest, PlaceholderNameLoadsThePlaceholderWithoutReadingTheFile)
{
    const std::string path = dir.File("EMPTY_PLACEHOLDER.ZVKIMAGE");
    // The content could not be loaded as an image, so a successful open shows that the name alone
    // decided.
    WriteBytes(path, "not an image at all");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    // The placeholder gives the document a thermogram to show but does not count as an image of
    // its set.
    EXPECT_TRUE(doc.IsImageSetEmpty());
    ASSERT_NE(doc.GetThermo(), nullptr);
    EXPECT_EQ(doc.GetThermo()->m_width, 160);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ThermoDocStorageTest, AnUnreadableFileFailsToOpenAndChangesNothing)
{
    const std::string path = dir.File("cut.zvki");
    // The length is passed because the bytes contain zeros; without it the string would end after
    // its first byte.
    WriteBytes(path, std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8));
    ThermoDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(doc.IsImageSetEmpty());
}

// Runs three saves that must fail over one existing file. After each, the old bytes are still
// there, no temporary file remains, the document is still modified and exactly one error box was
// shown. The cases differ in when the save gives up: after the record was begun, or before
// anything is written.
TEST_F(ThermoDocStorageTest, AFailedSaveLeavesTheOldFileWholeAndTheDocumentModified)
{
    const std::string target = dir.File("kept.zvki");
    const std::string old = "the previous file";
    WriteBytes(target, old);

    enum class Shown
    {
        Frame,
        Live,
        Placeholder
    };
    struct Case
    {
        const char* what;
        CRefcountPtr<CPreloadImage> image;
        Shown shown;
        bool refused; // refused before anything is written, with the refusal's own words
    };
    const auto unknownType = static_cast<ETPicFileType>(4242);
    // A saved frame whose type the stream cannot name fails after the record was begun. A live
    // frame of such a type, and a document showing only the placeholder, have nothing the record
    // could keep.
    auto* savedFrame = new GradientImage(8, 6, unknownType);
    // The source path is what makes this a saved frame; the live case below uses the same type and
    // size without one.
    savedFrame->m_source = dir.File("gradient.unknown").c_str();
    // From here on the counted pointer holds the image. The raw pointer served only to set the
    // source and must not be deleted.
    const CRefcountPtr<CPreloadImage> saved(savedFrame);
    const Case cases[] = {{"saved frame of an unknown type", saved, Shown::Frame, false},
                          {"live frame of an unknown type", GradientImage::Make(8, 6, unknownType), Shown::Live, true},
                          {"placeholder only", nullptr, Shown::Placeholder, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the single request expected below belongs to this save.
        requests.clear();
        ThermoDoc doc;
        if (c.shown == Shown::Placeholder)
            ASSERT_TRUE(doc.LoadPlaceholder(0));
        else
            ASSERT_TRUE(c.shown == Shown::Live ? doc.ShowLiveImage(c.image) : doc.OpenImage(c.image, 0, 0));
        ASSERT_NE(doc.GetThermo(), nullptr);
        doc.SetModifiedFlag(TRUE);
        EXPECT_FALSE(doc.OnSaveDocument(target.c_str()));
        EXPECT_TRUE(doc.IsModified());
        // A byte-for-byte comparison, so a file that was truncated or partly rewritten would be
        // noticed.
        EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>(old.begin(), old.end()));
        EXPECT_FALSE(std::ifstream(target + ".saving~").good());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, afx::ModalKind::MessageBox);
        EXPECT_TRUE(requests[0].type & MB_ICONERROR);
        // Find returns -1 when the words are absent, so both directions are checked: the two
        // refused cases must show this text, and the case that fails midway must show a different
        // one.
        EXPECT_EQ(requests[0].text.Find("has not been saved yet") != -1, c.refused) << requests[0].text.GetString();
    }
}

// Saves a live frame as a snapshot and reads it back in two ways that must disagree about its
// origin. Opened as a file, the frame belongs to that file. Serialized from an archive, it is
// again the unsaved live frame with the starred path. The pixels must match in both.
TEST_F(ThermoDocStorageTest, ALiveFrameSavedAsAnAnalysedImageOpensAgainWhole)
{
    struct Case
    {
        const char* what;
        ETPicFileType type;
        double tolerance; // the universal record quantizes the pixels anew
    };
    const Case cases[] = {{"a type of its own stream record", quarnet::test::kCalibratedTypeId, 0.0},
                          {"a type kept through the universal record", quarnet::test::kLinearTypeId, 0.01}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ThermoDoc live;
        ASSERT_TRUE(live.ShowLiveImage(GradientImage::Make(16, 12, c.type), 1));
        ASSERT_TRUE(live.IsUnsavedImage());
        // Path and document name are noted before the save, since the checks after it compare
        // against them.
        const CString livePath = live.GetImagePath();
        ASSERT_EQ(livePath.Left(1), "*");
        live.SetModifiedFlag(TRUE);
        const CString documentPath = live.GetPathName();

        // The snapshot's save: the live document stays what it was.
        const std::string target = dir.File("snapshot.zvki");
        // Unlike OnSaveDocument, which clears the modified flag, this writes a copy and leaves
        // flag, names and live state as they were.
        ASSERT_TRUE(live.SaveImageAs(CString(target.c_str()), 0, 0));
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(live.IsModified());
        EXPECT_EQ(live.GetPathName(), documentPath);
        EXPECT_EQ(live.GetImagePath(), livePath);
        EXPECT_TRUE(live.IsUnsavedImage());
        EXPECT_FALSE(std::ifstream(target + ".saving~").good());
        EXPECT_EQ(DocumentRecordNames(target),
                  (std::vector<std::string>{"original_path", "original_filename",
                                            CKalo::GetType(c.type)->GetName().GetString(), "plenarix_collection"}));

        // Points at the live document's own thermogram, so that document has to stay open and
        // unchanged until both read-backs are compared.
        const CThermo* shown = live.GetThermo();
        // A failed ASSERT in here leaves only the lambda; the path checks after each call still
        // run.
        const auto expectSameThermogram = [&](ThermoDoc& back)
        {
            const CThermo* thermo = back.GetThermo();
            ASSERT_NE(thermo, nullptr);
            ASSERT_EQ(thermo->m_width, 16);
            ASSERT_EQ(thermo->m_height, 12);
            // The first pixel, one inside and the last one of the 16 by 12 frame, so a shifted row
            // or a cut end would show.
            for (const CPoint p : {CPoint(0, 0), CPoint(7, 5), CPoint(15, 11)})
            {
                if (c.tolerance == 0.0)
                {
                    // Each side is indexed with its own raw row width, as the two need not be
                    // equal. Raw values are compared only at tolerance 0.0; a frame quantized anew
                    // may hold other raw numbers for the same temperature.
                    EXPECT_EQ(thermo->m_raw[p.y * thermo->RawDataWidth() + p.x],
                              shown->m_raw[p.y * shown->RawDataWidth() + p.x]);
                }
                EXPECT_NEAR(thermo->GetPixelValueT_Work(p.x, p.y), shown->GetPixelValueT_Work(p.x, p.y), c.tolerance);
            }
            // Makes sure the gradient survived: two flat frames would pass the comparison above
            // without proving anything.
            EXPECT_GT(thermo->GetPixelValueT_Work(15, 11), thermo->GetPixelValueT_Work(0, 0) + 10);
        };

        // Opened as a file, the frame is the file's: its path is never the live one.
        {
            ThermoDoc back;
            ASSERT_TRUE(back.OnOpenDocument(target.c_str()));
            expectSameThermogram(back);
            EXPECT_EQ(std::string(back.GetImagePath().GetString()), target);
            EXPECT_FALSE(back.IsUnsavedImage());
        }
        // Read as an embedded record, the frame shows as the live frame it was; no file is looked
        // for under its path.
        {
            ThermoDoc back;
            CFile file(target.c_str(), CFile::modeRead);
            CArchive archive(&file, CArchive::load);
            back.Serialize(archive);
            expectSameThermogram(back);
            EXPECT_EQ(back.GetImagePath(), livePath);
            EXPECT_TRUE(back.IsUnsavedImage());
        }
        EXPECT_TRUE(requests.empty());
    }
}

TEST_F(ThermoDocStorageTest, AnImageFormatSaveGoesToTheTypeOfTheExtension)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    const std::string copy = dir.File("copy.irsu");
    ASSERT_TRUE(doc.OnSaveDocument(copy.c_str()));
    // Loaded through the image type directly, not through a document, which shows that the copy
    // really is in that format.
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    EXPECT_TRUE(GetKaloTypeDrastic().Load(loaded, CString(copy.c_str()), 1));
    EXPECT_EQ(loaded->m_width, 64);

    doc.SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc.OnSaveDocument(dir.File("copy.nosuchformat").c_str()));
    EXPECT_TRUE(doc.IsModified());
    // Fatal on purpose, since back() on an empty vector is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().type & MB_ICONERROR);
}

TEST_F(ThermoDocStorageTest, AContainerClosingTheObjectKeepsTheUsersImages)
{
    // Allocated with new because closing it at the end destroys it; the pointer must not be used
    // after that.
    ThermoDoc* doc = new ThermoDoc;
    const std::string source = WriteGradientFile("gradient.irsu");
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    EXPECT_FALSE(doc->IsReleasable());
    doc->OnClose(OLECLOSE_NOSAVE);
    // Comparing the registered pointer tells whether the document still exists without touching
    // it. The assertion is fatal, so the test stops before it would use a destroyed one.
    ASSERT_EQ(ThermoDoc::GetLastCreated(), doc);
    EXPECT_FALSE(doc->IsImageSetEmpty());
    // The framework's default final release deletes the object. Here the document has to survive
    // it, because it still holds the user's images.
    doc->OnFinalRelease();
    EXPECT_EQ(ThermoDoc::GetLastCreated(), doc);
    EXPECT_TRUE(ThermoDocFileCommands(doc).Close());
    EXPECT_EQ(ThermoDoc::GetLastCreated(), nullptr);
}

TEST_F(ThermoDocStorageTest, CollectionFilesLoadFromStreamsAndRefuseBrokenOnes)
{
    // Each filter is a description and its patterns separated by bars, closed by a double bar.
    // Opening also accepts image streams, while saving offers only .clt.
    EXPECT_EQ(ThermoDocFileCommands::OpenCollectionFilter(), "Collections (*.clt;*.zvki)|*.clt;*.zvki||");
    EXPECT_EQ(ThermoDocFileCommands::SaveCollectionFilter(), "Collections(*.clt)|*.clt||");

    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string stream = dir.File("stored.zvki");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    ASSERT_TRUE(doc.OnSaveDocument(stream.c_str()));

    ThermoDocFileCommands commands(&doc);
    doc.SetModifiedFlag(TRUE);
    // Loading a collection successfully clears the modified flag that was set just before.
    EXPECT_TRUE(commands.LoadCollectionFile(CString(stream.c_str())));
    EXPECT_FALSE(doc.IsModified());

    const std::string broken = dir.File("broken.clt");
    WriteBytes(broken, "plenarix_collection={{{");
    doc.SetModifiedFlag(TRUE);
    requests.clear();
    EXPECT_FALSE(commands.LoadCollectionFile(CString(broken.c_str())));
    // The failed load leaves the flag set, in contrast to the successful one above.
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].type & MB_ICONERROR);
}

TEST_F(ThermoDocStorageTest, TitlesNameTheHostAndTheLiveState)
{
    // A supply that is acquiring throughout, with only its live and healthy answers varied from
    // case to case.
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
    // The third row is live but not healthy and still reads as a lost connection, so poor health
    // outranks the live state.
    const Case cases[] = {{true, true, "<LIVE> - a.irsu - [Image]"},
                          {false, true, "<HOLD> - a.irsu - [Image]"},
                          {true, false, "<CONNECTION LOST> - a.irsu - [Image]"}};
    ThermoDoc doc;
    for (const Case& c : cases)
    {
        doc.SetRealtimeSupply(new Supply(c.live, c.healthy));
        // The title is set again after each change of supply, so that its text is built with the
        // new state.
        doc.SetTitleText("a.irsu");
        EXPECT_EQ(doc.GetTitle(), c.title);
    }
    doc.SetRealtimeSupply(nullptr);
    doc.SetTitleText("a.irsu");
    EXPECT_EQ(doc.GetTitle(), "a.irsu - [Image]");
}
} // namespace

namespace
{
// A structured storage in memory, as a container or the automation interface hands one over.
IStorage* MemoryStorage()
{
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    // With no memory handle given, the call allocates one itself, and TRUE frees it along with the
    // last reference to the lock bytes.
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    EXPECT_EQ(S_OK,
              StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    // The storage keeps its own reference to the lock bytes, so the local one is given up here.
    // The caller receives the storage with one reference and has to release it or pass it on.
    bytes->Release();
    return storage;
}
} // namespace

// Transfers the document out to a storage and back in, with TRUE saving and FALSE loading. The two
// image sizes, 64 and 32 wide, tell which image is on show. After each transfer, even one that
// throws, the document must hold its own root storage again.
TEST_F(ThermoDocStorageTest, StorageTransferSavesAndLoadsTheDocumentAndPutsItsOwnStorageBack)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string other = dir.File("other.irsu");
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        GradientImage(32, 24).LoadThermo(thermo, 1);
        ASSERT_TRUE(GetKaloTypeDrastic().Save(thermo, CString(other.c_str()), nullptr));
    }
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    EXPECT_EQ(1, doc.GetPathOpen());
    IStorage* own = MemoryStorage();
    doc.m_lpRootStg = own; // the document releases it when it goes

    IStorage* target = MemoryStorage();
    doc.TransferStorage(target, TRUE);
    EXPECT_EQ(own, doc.m_lpRootStg);
    EXPECT_EQ(0, doc.GetPathOpen()) << "a path-open document would write nothing";
    ::IStream* contents = nullptr;
    // Streams of a compound file have to be opened for exclusive sharing. This one is therefore
    // released again before the document loads from the same storage.
    ASSERT_EQ(S_OK, target->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents));
    STATSTG stat{};
    // The flag leaves out the name, so there is no returned string to free.
    contents->Stat(&stat, STATFLAG_NONAME);
    EXPECT_GT(stat.cbSize.QuadPart, 0u);
    contents->Release();

    // Loading it back into the same document shows the stored image again.
    ASSERT_TRUE(doc.OnOpenDocument(other.c_str()));
    ASSERT_EQ(32, doc.GetThermo()->m_width);
    doc.TransferStorage(target, FALSE);
    EXPECT_EQ(own, doc.m_lpRootStg);
    ASSERT_NE(nullptr, doc.GetThermo());
    EXPECT_EQ(64, doc.GetThermo()->m_width);
    EXPECT_EQ(std::string(doc.GetImagePath().GetString()), source);

    // A storage without the document's stream fails; the document keeps its image and storage.
    IStorage* empty = MemoryStorage();
    bool thrown = false;
    try
    {
        doc.TransferStorage(empty, FALSE);
    }
    catch (CException* e)
    {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(own, doc.m_lpRootStg);
    EXPECT_EQ(64, doc.GetThermo()->m_width);
    // The test releases the two storages it still owns, but not own, which belongs to the
    // document.
    empty->Release();
    target->Release();
}

TEST_F(ThermoDocStorageTest, NewEmbeddingKeepsASavedFrameAndFallsBackToThePlaceholder)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    {
        ThermoDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
        IStorage* storage = MemoryStorage();
        doc.OnNewEmbedding(storage);
        EXPECT_TRUE(doc.IsEmbedded());
        EXPECT_EQ(storage, doc.m_lpRootStg);
        // Gives up only the test's reference; the document keeps the storage as its root for as
        // long as it is embedded.
        storage->Release();
        // The embedded title names the container's object.
        doc.OnSetHostNames("Report", "Figure 1");
        EXPECT_NE(-1, doc.GetTitle().Find(" in Figure 1 - [Image]")) << doc.GetTitle().GetString();
    }
    {
        // Nothing saved on show: the placeholder stands in, and the embedding goes ahead.
        ThermoDoc doc;
        // A live frame has no file behind it, so this document has nothing saved that the
        // embedding could keep.
        doc.ShowLiveImage(GradientImage::Make(16, 12), 1);
        ASSERT_TRUE(doc.IsUnsavedImage());
        IStorage* storage = MemoryStorage();
        doc.OnNewEmbedding(storage);
        EXPECT_TRUE(doc.IsEmbedded());
        EXPECT_NE(nullptr, doc.GetPicture());
        storage->Release();
    }
}

TEST_F(ThermoDocStorageTest, TheServerItemMeasuresDrawsAndStoresOnlyAsTheEmbeddedItem)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    // The document hands its item out through a more general type; the cast also proves that it is
    // the thermogram item.
    auto* item = dynamic_cast<ThermoServerItem*>(doc.GetEmbeddedItem());
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(&doc, item->GetThermoDoc());

    // The extent is the standard picture in 0.01 mm: wider than high, as the image is.
    CSize extent(0, 0);
    ASSERT_TRUE(item->OnGetExtent(DVASPECT_CONTENT, extent));
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);
    EXPECT_GT(extent.cx, extent.cy);
    CSize other(0, 0);
    EXPECT_FALSE(item->OnGetExtent(DVASPECT_ICON, other)) << "other aspects get the framework's answer";

    // Drawing needs a device; into a bitmap it paints the picture.
    CSize size = extent;
    EXPECT_FALSE(item->OnDraw(nullptr, size));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    // A new memory device context holds only a one-pixel monochrome bitmap, so a real 32-bit one
    // is needed to draw into.
    ASSERT_TRUE(bitmap.CreateBitmap(400, 400, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    // The background is an unusual near-black, so that pixels of the picture can be told from
    // untouched ones.
    dc.FillSolidRect(0, 0, 400, 400, RGB(1, 2, 3));
    EXPECT_TRUE(item->OnDraw(&dc, size));
    // Every eighth pixel is probed both ways, which makes 50 by 50 or 2500 probes, and more than
    // 100 must differ from the background. The mask drops the top byte so that only the colour is
    // compared.
    int painted = 0;
    for (int y = 0; y < 400; y += 8)
        for (int x = 0; x < 400; x += 8)
            painted += (dc.GetPixel(x, y) & 0xFFFFFF) != RGB(1, 2, 3);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back before the destructors run.
    dc.SelectObject(old);
    EXPECT_GT(painted, 100);

    // Only the embedded item stores the document, and it does so even for a document opened
    // from a path.
    ThermoServerItem stray(&doc);
    EXPECT_EQ(1, doc.GetPathOpen());
    {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            stray.Serialize(ar);
            // Closing flushes the archive's buffer into the file, so the length checked afterwards
            // is the final one.
            ar.Close();
        }
        // Nothing was written and the path-open state is untouched, so the real item below starts
        // with an empty file and an unchanged document.
        EXPECT_EQ(0u, file.GetLength());
        EXPECT_EQ(1, doc.GetPathOpen());
        {
            CArchive ar(&file, CArchive::store);
            item->Serialize(ar);
            ar.Close();
        }
        EXPECT_GT(file.GetLength(), 0u);
        // Storing through the embedded item ends the path-open state, as the storage transfer
        // does, because a path-open document would write nothing.
        EXPECT_EQ(0, doc.GetPathOpen());
    }
}
