/*
 * Checks how a document keeps, offers and saves the edits made to its frames. Frames appended with
 * kind 0 carry their edits in the image itself, while a sequence of kind 1 has a collection file
 * beside its source. A test builds a ThermoDoc from TestImage frames, selects a frame, adds an
 * object and calls SaveChanges on the workflow, then looks at the images' counters, at the files
 * or at a second document. Selecting a frame is what reads its stored edits, so these must be in
 * place before SelectFrame. Modal requests are answered by a script that a test sets up before the
 * call that may ask.
 */
#include "korvalis/document/ImageWorkflow.h"

#include "afx/ModalHook.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ConnexionLoaders.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// Puts an object class of its own into the registry for the length of a test and collects the
// modal requests raised meanwhile. The registry gets a pointer to m_info, a member of the fixture,
// so the class has to be taken out again before the fixture dies.
class WorkflowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's spot stands in for the program's own only while the test runs.
        m_replacedByKey = FindAnaObjectClass(m_info.GetName());
        // The name and the type number may lead to two different classes, so both are looked up.
        // Both lookups come before the registration, after which they could find m_info instead.
        m_replacedById = FindAnaObjectClassById(m_info.GetType());
        RegisterAnaObjectClass(&m_info);
    }
    void TearDown() override
    {
        // The test's class goes first, so that the replaced ones come back into a registry that no
        // longer holds it.
        UnregisterAnaObjectClass(&m_info);
        if (m_replacedById)
            RegisterAnaObjectClass(m_replacedById);
        // When both lookups found the same class it is already back by now, and this condition
        // keeps it from being registered twice.
        if (m_replacedByKey && m_replacedByKey != m_replacedById)
            RegisterAnaObjectClass(m_replacedByKey);
        afx::SetModalHook(m_previousHook);
    }
    // Makes the edit the tests work with: one object of the fixture's class in the shown frame,
    // plus the modified flag. The flag is set by hand so that the document counts as edited
    // whatever the list does on its own.
    void AddObject(ThermoDoc& doc)
    {
        doc.GetAnalysisObjects()->AddObject(new AnaObject(&m_info, doc.GetAnaObjectOwner(), -1));
        doc.SetModifiedFlag(TRUE);
    }
    // Every modal request is recorded and answered by the function.
    void Answer(std::function<INT_PTR(const afx::ModalRequest&, afx::ModalAnswer&)> answer)
    {
        m_previousHook = afx::SetModalHook(
            [this, answer](const afx::ModalRequest& r, afx::ModalAnswer& a)
            {
                // The request is recorded before it is answered, so cancelled ones are counted
                // too. The function also gets the answer itself, which lets it fill in more than
                // the result, such as the paths of a file dialog.
                requests.push_back(r);
                a.result = answer(r, a);
                return true;
            });
    }
    std::vector<afx::ModalRequest> requests;
    // The name also ends up in the saved collection text, where
    // SavingSeveralFramesOffersTheForAllButtons searches for "point".
    AnaObjectClassInfoImpl<AnaObject> m_info{"point", 1, nullptr};
    const AnaObjectClassInfo* m_replacedByKey = nullptr;
    const AnaObjectClassInfo* m_replacedById = nullptr;
    afx::ModalHook m_previousHook;
};

// Keeps the order of the request's items, so comparing the result with a list checks the order of
// the buttons as well as their presence.
std::vector<UINT> Buttons(const afx::ModalRequest& r)
{
    std::vector<UINT> ids;
    for (const auto& item : r.menuItems)
        ids.push_back(item.id);
    return ids;
}

// Appends images named img0.irb, img1.irb and so on with kind 0. The pointers put into images are
// for looking at counters and setting stored data; the frames themselves are handed to the
// document.
ThermoDoc* SingleFrames(ThermoDoc& doc, int count, std::vector<TestImage*>* images = nullptr)
{
    for (int i = 0; i < count; ++i)
    {
        auto* image = new TestImage(CString("img") + CString(std::to_string(i).c_str()) + ".irb", 0, "single");
        if (images)
            images->push_back(image);
        // EXPECT is used because gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(doc.GetImageSequence()->AppendFrame(image, 0));
    }
    return &doc;
}
} // namespace

// Frame 0 gets one object, frame 1 shows none, and going back to frame 0 shows the one object
// again.
TEST_F(WorkflowTest, SingleFramesKeepTheirEditsWhileOtherFramesAreShown)
{
    ThermoDoc doc;
    SingleFrames(doc, 2);
    ASSERT_EQ(0, doc.GetWorkflow()->GetType());
    ASSERT_EQ(1, doc.SelectFrame(0));
    AddObject(doc);
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ(0, doc.GetAnalysisObjects()->GetCount());
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(1, doc.GetAnalysisObjects()->GetCount()) << "the edits come back from the memento";
    // The two answers differ on purpose: the document's own flag is clear after the switch, while
    // the workflow still knows of the unsaved edit on frame 0. Code that asks only the document
    // would miss that edit.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetWorkflow()->IsModified(&doc));
}

TEST_F(WorkflowTest, AFrameOffersItsStoredCollectionAndVoiceComment)
{
    ThermoDoc source;
    AddObject(source);
    COStreamText text;
    // The text is written by a real document, so the frame below carries a collection in the
    // format that the selection reads.
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&text));

    ThermoDoc doc;
    std::vector<TestImage*> images;
    SingleFrames(doc, 2, &images);
    images[1]->storedCollection = text.GetString();
    images[1]->voiceComment = "/x/img1.wav";
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ(1, doc.GetAnalysisObjects()->GetCount());
    EXPECT_EQ(CString("/x/img1.wav"), doc.GetSoundPath());
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(0, doc.GetAnalysisObjects()->GetCount());
    EXPECT_TRUE(doc.GetSoundPath().IsEmpty()) << "a frame without voice comment clears the path";
}

// Two of three frames are edited, which is what brings the two extra buttons into the question.
TEST_F(WorkflowTest, SavingSeveralFramesOffersTheForAllButtons)
{
    ThermoDoc doc;
    std::vector<TestImage*> images;
    SingleFrames(doc, 3, &images);
    ASSERT_EQ(1, doc.SelectFrame(0));
    AddObject(doc);
    ASSERT_EQ(1, doc.SelectFrame(1));
    AddObject(doc);

    Answer([](const afx::ModalRequest&, afx::ModalAnswer&) { return kNoForAllButton; });
    // Answering no for all still counts as success, but it writes nothing and leaves the edits
    // pending. The second half of the test depends on that, since it saves the same two edits.
    EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 1));
    ASSERT_EQ(1u, requests.size()) << "no for all asks once";
    EXPECT_EQ((std::vector<UINT>{IDYES, kYesForAllButton, IDNO, kNoForAllButton, IDCANCEL}), Buttons(requests[0]));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetWorkflow()->IsModified(&doc));
    EXPECT_EQ(0, images[0]->saves + images[1]->saves);

    // Requests pile up in the fixture; without clearing, the next count would be 2.
    requests.clear();
    Answer([](const afx::ModalRequest&, afx::ModalAnswer&) { return kYesForAllButton; });
    EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 1));
    EXPECT_EQ(1u, requests.size());
    // The two edited frames are written once each, and frame 2, which was never edited, is left
    // alone.
    EXPECT_EQ(1, images[0]->saves);
    EXPECT_EQ(1, images[1]->saves);
    EXPECT_EQ(0, images[2]->saves);
    EXPECT_FALSE(doc.GetWorkflow()->IsModified(&doc));
    EXPECT_NE(-1, images[0]->storedCollection.Find("point"));
}

// With a single edited frame there is nothing to apply an answer to beyond it, so the question has
// three buttons.
TEST_F(WorkflowTest, SavingOneFrameAsksWithoutForAllButtonsAndCancelKeepsIt)
{
    ThermoDoc doc;
    std::vector<TestImage*> images;
    SingleFrames(doc, 2, &images);
    ASSERT_EQ(1, doc.SelectFrame(0));
    AddObject(doc);
    Answer([](const afx::ModalRequest&, afx::ModalAnswer&) { return IDCANCEL; });
    // False reports the cancel to the caller. The edit must survive it, as the save without prompt
    // further down writes it.
    EXPECT_FALSE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 1));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ((std::vector<UINT>{IDYES, IDNO, IDCANCEL}), Buttons(requests[0]));
    EXPECT_EQ(0, images[0]->saves);
    EXPECT_TRUE(doc.GetWorkflow()->IsModified(&doc));

    // Without prompt everything is written.
    EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 0));
    // The hook still answers cancel, so a save that succeeds here was not stopped by any question.
    EXPECT_EQ(1, images[0]->saves);
}

// The first frame has settled the document on kind 0, and a frame offered with kind 2 is then
// turned down.
TEST_F(WorkflowTest, SingleFramesRefuseFramesCapturedInMemory)
{
    ThermoDoc doc;
    SingleFrames(doc, 1);
    EXPECT_FALSE(doc.GetImageSequence()->AppendFrame(TestImage::Make("i000001", 0, "memory"), 2));
}

TEST_F(WorkflowTest, ASequenceCollectionThatCouldNotBeReadIsNeverOverwritten)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korv_doc_seq_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The collection file takes the name of the source with another extension: run.seq goes with
    // run.cltsq.
    const fs::path cltsq = dir / "run.cltsq";
    const std::string unreadable = "plenarix_collection\n{\n\tversion int {5}\n}\n";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // document reads it.
    std::ofstream(cltsq) << unreadable;

    ThermoDoc doc;
    PreloadImageVector frames;
    for (int i = 0; i < 2; ++i)
    {
        auto* frame = new TestImage(CString("run.seq:") + CString(std::to_string(i).c_str()), 0, "sequence");
        // Both frames name the same source, and its folder is where the collection file is looked
        // for.
        frame->m_source = CString((dir / "run.seq").string().c_str());
        frames.push_back(frame);
    }
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0)); // reads the collection file, which fails
    // The remembered path marks the file as one that must not be written, and the save below asks
    // for another place because of it.
    EXPECT_FALSE(doc.GetCollection()->GetUnreadablePath().IsEmpty());
    AddObject(doc);

    const fs::path chosen = dir / "chosen.cltsq";
    Answer(
        [&](const afx::ModalRequest& r, afx::ModalAnswer& a) -> INT_PTR
        {
            // Only a file dialog gets a useful answer. Another question would be cancelled and
            // would also show up in the count of requests.
            if (r.kind != afx::ModalKind::FileDialog)
                return IDCANCEL;
            a.paths = {CString(chosen.string().c_str())};
            return IDOK;
        });
    // The prompt is switched off with 0, yet one file dialog appears, because the save has no file
    // of its own it may write to.
    EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 0));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(static_cast<int>(afx::ModalKind::FileDialog), static_cast<int>(requests[0].kind));
    std::stringstream kept;
    kept << std::ifstream(cltsq).rdbuf();
    EXPECT_EQ(unreadable, kept.str());
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(doc.IsModified());
    fs::remove_all(dir);
}

TEST_F(WorkflowTest, ASequenceWritesItsCollectionBesideTheSourceAndReadsItBack)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korv_doc_seq2_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Writer and reader are filled by the same steps, so both lead to the same source path and
    // therefore to the same collection file.
    auto fill = [&](ThermoDoc& doc)
    {
        auto* frame = new TestImage("run.seq:0", 0, "sequence");
        frame->m_source = CString((dir / "run.seq").string().c_str());
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(frame, 1));
        ASSERT_EQ(1, doc.SelectFrame(0));
    };
    {
        // The writing document ends with this block, so what the second one shows can only come
        // from the file.
        ThermoDoc doc;
        fill(doc);
        AddObject(doc);
        // Yes is given only to a question that names run.seq; with another text the cancel would
        // make SaveChanges fail.
        Answer([](const afx::ModalRequest& r, afx::ModalAnswer&) -> INT_PTR
               { return r.text.Find("run.seq") >= 0 ? IDYES : IDCANCEL; });
        EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 1));
        EXPECT_TRUE(fs::exists(dir / "run.cltsq"));
    }
    ThermoDoc again;
    fill(again);
    EXPECT_EQ(1, again.GetAnalysisObjects()->GetCount());
    // Reading the stored object back is not an edit.
    EXPECT_FALSE(again.IsModified());
    fs::remove_all(dir);
}

// The folder's file holds one object. run.seq adds 2 and ends with 3, other.seq adds 1 and ends
// with 2, and the folder's file keeps its text.
TEST_F(WorkflowTest, SequencesOfOneFolderStartFromItsCollectionAndKeepTheirOwn)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korv_doc_seq3_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The folder's collection (as the recorder leaves it): one object.
    {
        ThermoDoc source;
        AddObject(source);
        ASSERT_TRUE(source.GetCollection()->SaveToText(CString((dir / ".cltsq").string().c_str()), false));
    }
    std::stringstream folderBefore;
    folderBefore << std::ifstream(dir / ".cltsq").rdbuf();
    auto open = [&](ThermoDoc& doc, const char* name)
    {
        auto* frame = new TestImage((std::string(name) + ":0").c_str(), 0, "sequence");
        frame->m_source = CString((dir / name).string().c_str());
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(frame, 1));
        ASSERT_EQ(1, doc.SelectFrame(0));
    };
    // Each sequence adds to what it found and saves: into its own file, next to the folder's.
    const struct
    {
        const char* name;
        int added;
    } runs[] = {{"run.seq", 2}, {"other.seq", 1}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        ThermoDoc doc;
        open(doc, run.name);
        // This holds for the second run as well: had run.seq been saved into the folder's file,
        // other.seq would start with 3 objects.
        EXPECT_EQ(1, doc.GetAnalysisObjects()->GetCount());
        for (int i = 0; i < run.added; ++i)
            AddObject(doc);
        EXPECT_TRUE(doc.GetWorkflow()->SaveChanges(&doc, nullptr, 0));
    }
    std::stringstream folderAfter;
    folderAfter << std::ifstream(dir / ".cltsq").rdbuf();
    EXPECT_EQ(folderBefore.str(), folderAfter.str());
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        ThermoDoc doc;
        open(doc, run.name);
        // A sequence's own file wins over the folder's once it exists, giving 1 + 2 = 3 and 1 + 1
        // = 2.
        EXPECT_EQ(1 + run.added, doc.GetAnalysisObjects()->GetCount());
        EXPECT_FALSE(doc.IsModified());
    }
    fs::remove_all(dir);
}

// There is no collection file here; the one object comes from the text stored in the frame itself.
TEST_F(WorkflowTest, ASequenceWithoutCollectionFileTakesOnlyTheFirstFramesCollection)
{
    ThermoDoc source;
    AddObject(source);
    COStreamText text;
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&text));
    ThermoDoc doc;
    auto* first = new TestImage("a", 0, "sequence");
    first->storedCollection = text.GetString();
    first->voiceComment = "/x/a.wav";
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(first, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(1, doc.GetAnalysisObjects()->GetCount());
}

TEST_F(WorkflowTest, TheMethodIsChosenWithoutAskingWhenTheImagesDecide)
{
    // A question would be recorded and cancelled, so the empty list at the end shows that the
    // images alone decided.
    Answer([](const afx::ModalRequest&, afx::ModalAnswer&) { return IDCANCEL; });
    auto annexed = [](const char* name)
    {
        auto* image = new TestImage(name, 0, "single");
        image->m_annex = 1;
        return CRefcountPtr<CPreloadImage>(image);
    };
    // Starts with a value that is none of the expected kinds, so a call that leaves it unset is
    // noticed.
    int kind = -1;
    EXPECT_TRUE(ChooseWorkflowKind({TestImage::Make("a")}, &kind));
    EXPECT_EQ(0, kind);
    EXPECT_TRUE(ChooseWorkflowKind({annexed("a"), annexed("b")}, &kind));
    EXPECT_EQ(0, kind);
    // One sequence frame among single ones is enough to give kind 1.
    EXPECT_TRUE(ChooseWorkflowKind({TestImage::Make("a"), TestImage::Make("s", 0, "sequence")}, &kind));
    EXPECT_EQ(1, kind);
    EXPECT_TRUE(requests.empty());
}
