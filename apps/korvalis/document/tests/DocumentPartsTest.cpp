// The document's accessors of filters, corrections, automation state and visual layer, and the
// lookup of the visual photo when a frame of a sequence is entered.
#include "kalo/core/AutomationState.h"
#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "kalo/core/ImageBase.h"
#include "korvalis/document/tests/PreviewTestSupport.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// Class info of the correction filter. With its priority of 1000, such a filter goes ahead of a
// PlainFilter already in the chain. Create gives an empty pointer because the tests make their
// filters with new.
class CorrectionClass : public AnaFilter::ClassInfo
{
public:
    int GetTypeId() const override { return 0; }
    int GetPriority() const override { return 1000; }
    CString GetTag() const override { return "filter_test_correction"; }
    CRefcountPtr<AnaFilter> Create(CWnd*, const CPoint*, FilterOutsideAccess*) const override { return {}; }
};
// Every CorrectionFilter points to this one instance, which has static lifetime and so outlives
// the filters in the documents.
CorrectionClass g_correctionClass;

// A correction filter whose parameters are told apart by identity.
class CorrectionFilter : public AnaFilter
{
public:
    CorrectionFilter() : AnaFilter(&g_correctionClass), m_set(nullptr, CString()) {}
    CString GetName() const override { return "Correction"; }
    // The address of a member, usable only while the filter lives. It differs for each filter,
    // which is what the tests compare.
    CCorrectParameterSet* GetCorrectParameterSet() override { return &m_set; }

private:
    CCorrectParameterSet m_set;
};

// Has no class info and does not override GetCorrectParameterSet, so it stands for a filter that
// corrects nothing.
class PlainFilter : public AnaFilter
{
public:
    PlainFilter() : AnaFilter(nullptr) {}
    CString GetName() const override { return "Plain"; }
};

class FilteredSpot : public AnaObject
{
public:
    // The chain is handed over in the constructor's body because the member is constructed only
    // after the base.
    FilteredSpot() : AnaObject(nullptr, nullptr, 0) { SetFilterList(&chain); }
    AnaFilterList chain;
};

// A frame whose thermogram (and header) carries an automation state.
class AutomatedImage : public TestImage
{
public:
    // Header and loaded thermogram share one state object, so comparing pointers works whichever
    // of the two the document asks.
    AutomatedImage(const CString& name, int processing) : TestImage(name)
    {
        state = new KaloAutomationState();
        state->SetProcessingFrame(processing);
        header = CThermo::Create();
        // The inner cast takes the raw pointer out of the smart pointer, the outer one goes up to
        // the counting base that the field holds.
        header->m_automationState = static_cast<IRefCounterBase*>(static_cast<KaloAutomationState*>(state));
    }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        const int ok = TestImage::LoadThermo(thermo, flags);
        // Set after the base has loaded, so that nothing the load writes to the thermogram can
        // replace the state.
        thermo->m_automationState = static_cast<IRefCounterBase*>(static_cast<KaloAutomationState*>(state));
        return ok;
    }
    const CThermo* GetHeader() override { return header; }
    CRefcountPtr<KaloAutomationState> state;
    CRefcountPtr<CThermo> header;
};

// Counts the messages of a single code and ignores the others.
class Recorder : public AppMessageSubscriber
{
public:
    explicit Recorder(int code) : AppMessageSubscriber(2), m_code(code) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == m_code)
            ++count;
    }
    int count = 0;

private:
    int m_code;
};
} // namespace

// Looks up the correction in steps: none without filters, the image's when the object's chain
// corrects nothing, and the object's own as soon as it has one. The lookup without an object keeps
// giving the image's.
TEST(ThermoDocParts, CorrectionParametersComeFromTheObjectsChainElseTheImages)
{
    ThermoDoc doc;
    EXPECT_FALSE(doc.HasAnyFilter());
    EXPECT_EQ(nullptr, doc.GetCorrectParameterSet());

    auto* spot = new FilteredSpot();
    doc.GetAnalysisObjects()->AddObject(spot);
    spot->chain.Add(new PlainFilter());
    EXPECT_TRUE(doc.HasAnyFilter()) << "an object's own filter counts";
    EXPECT_EQ(nullptr, doc.GetCorrectParameterSet(spot)) << "a filter that corrects nothing";

    auto* image = new CorrectionFilter();
    doc.GetFilterList()->Add(image);
    EXPECT_EQ(image->GetCorrectParameterSet(), doc.GetCorrectParameterSet());
    EXPECT_EQ(image->GetCorrectParameterSet(), doc.GetCorrectParameterSet(spot)) << "the image's applies";

    auto* own = new CorrectionFilter();
    spot->chain.Add(own);
    EXPECT_EQ(0, spot->chain.IndexOf(own)) << "the correction runs first";
    EXPECT_EQ(own->GetCorrectParameterSet(), doc.GetCorrectParameterSet(spot));
    EXPECT_EQ(image->GetCorrectParameterSet(), doc.GetCorrectParameterSet());

    // Both chains must be emptied, since a filter in either one makes HasAnyFilter true.
    doc.GetFilterList()->RemoveAll();
    spot->chain.RemoveAll();
    EXPECT_FALSE(doc.HasAnyFilter());
}

// The second argument of each frame tells whether it is a processing frame. Frame 1 has a state of
// its own but the flag 0, so with it on show the answer is the state of the last frame.
TEST(ThermoDocParts, AutomationStateOfTheProcessingFrameOnShowElseOfTheLastFrame)
{
    ThermoDoc doc;
    EXPECT_EQ(nullptr, doc.GetAutomationState());
    CRefcountPtr<AutomatedImage> processing(new AutomatedImage("p", 1));
    CRefcountPtr<AutomatedImage> plain(new AutomatedImage("q", 0));
    CRefcountPtr<AutomatedImage> last(new AutomatedImage("r", 1));
    ASSERT_TRUE(
        doc.GetImageSequence()->AppendFrames({CRefcountPtr<CPreloadImage>(processing),
                                              CRefcountPtr<CPreloadImage>(plain), CRefcountPtr<CPreloadImage>(last)},
                                             1));
    EXPECT_EQ(static_cast<KaloAutomationState*>(last->state), doc.GetAutomationState()) << "nothing on show";
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(static_cast<KaloAutomationState*>(processing->state), doc.GetAutomationState());
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ(static_cast<KaloAutomationState*>(last->state), doc.GetAutomationState())
        << "a frame that is no processing frame gives the last frame's";
}

TEST(ThermoDocParts, TheReferenceTemperatureFollowsItsObject)
{
    // The document goes by the type here, not by the key, which is a name made up for this test.
    AnaObjectClassInfoImpl<AnaObject> info{"reference_temperature_test", kReferenceTemperatureObjectType, nullptr};
    AnaObjectClassInfoImpl<AnaObject> spotInfo{"spot_test", 1, nullptr};
    ThermoDoc doc;
    // Disabled, but with a value: 310.0 has to survive both the switching on and the switching off
    // below.
    doc.SetReferenceTemperature(CReferenceTemperature(0, 310.0));
    Recorder changed(AppMsg::ReferenceTemperatureChanged);
    doc.GetAnalysisObjects()->AddObject(new AnaObject(&spotInfo, doc.GetAnaObjectOwner(), -1));
    EXPECT_EQ(0, changed.count) << "other objects leave it alone";
    auto* marker = new AnaObject(&info, doc.GetAnaObjectOwner(), -1);
    doc.GetAnalysisObjects()->AddObject(marker);
    // The test announces the new marker itself, with the object attached, and looks for the
    // enabled state only after that.
    doc.SendAppMessage(AppMsg::ObjectAdded, 0, marker);
    EXPECT_TRUE(doc.GetReferenceTemperature() == CReferenceTemperature(1, 310.0));
    EXPECT_EQ(1, changed.count);
    // Removal needs no message from the test. It disables the reference temperature again, keeps
    // 310.0, and brings the count to 2, one for each change.
    doc.GetAnalysisObjects()->RemoveObject(marker);
    EXPECT_TRUE(doc.GetReferenceTemperature() == CReferenceTemperature(0, 310.0));
    EXPECT_EQ(2, changed.count);
}

TEST(ThermoDocParts, VisualLayerAlignmentIsStoredOnlyWhenItChanges)
{
    ThermoDoc doc;
    Recorder changed(AppMsg::VisualLayerChanged);
    CKaloVisualLayerInfo info;
    info.m_kaloRectRight = 320;
    // Nothing is stored yet. The failed lookup must leave info alone, as the same object is stored
    // below and read back with 320.
    EXPECT_FALSE(doc.GetVisualLayerInfo(info));

    doc.SetVisualLayerInfo(info, false);
    doc.SetVisualLayerInfo(info, false);
    EXPECT_EQ(1, changed.count) << "an equal alignment without the mark changes nothing";
    EXPECT_FALSE(doc.IsModified());
    // With the mark set, even an equal alignment is announced and the document becomes modified.
    doc.SetVisualLayerInfo(info, true);
    EXPECT_EQ(2, changed.count);
    EXPECT_TRUE(doc.IsModified());

    CKaloVisualLayerInfo read;
    ASSERT_TRUE(doc.GetVisualLayerInfo(read));
    EXPECT_EQ(320, read.m_kaloRectRight);
    doc.ClearVisualLayerInfo();
    EXPECT_FALSE(doc.GetVisualLayerInfo(read));
}

namespace
{
// A temporary folder that is deleted with all its files at the end of the scope. Declared first in
// a test, it is destroyed last, after the documents that use its files.
struct PhotoFolder
{
    PhotoFolder()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/korv_visual_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~PhotoFolder() { std::filesystem::remove_all(dir); }
    // Creates a file of one byte and returns its full path; the content is no real image, as only
    // the file's presence is wanted.
    CString Touch(const std::string& name)
    {
        std::ofstream(dir + "/" + name) << "x";
        return CString((dir + "/" + name).c_str());
    }
    std::string dir;
};
} // namespace

TEST(ThermoDocParts, EnteringASequenceFrameShowsTheNearestVisualPhoto)
{
    PhotoFolder folder;
    PreloadImageVector frames;
    // Only f2 gets a photo. Frames 5, 6 and 3 lie 3, 4 and 1 away from it, while frame 39 is 37
    // away and too far for the search.
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        CRefcountPtr<TestImage> frame(new TestImage(CString(name.c_str()), 0, "sequence"));
        // The photo is found through the frame's source path: f2.irx and f2.jpg share folder and
        // base name.
        frame->m_source = folder.Touch(name + ".irx");
        frames.push_back(CRefcountPtr<CPreloadImage>(frame));
    }
    const CString photo = quarnet::testing::WritePhoto(folder.dir + "/f2.jpg", 6, 4, RGB(0, 128, 0));

    // The inner scope below makes the document go before this main window does.
    quarnet::testing::PreviewMainWindow main;
    {
        ThermoDoc doc;
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
        ASSERT_EQ(1, doc.SelectFrame(5));
        PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
        ASSERT_NE(nullptr, window) << "the photo of the nearest frame that has one is shown";
        EXPECT_EQ(photo, window->GetPicturePath());
        EXPECT_EQ(PreviewPictureWindow::OriginAutomatic, window->GetOrigin());
        // The address of the picture tells apart a photo that was kept from one that was loaded
        // anew, though the file is the same.
        const CImageBase* shown = window->GetPicture();

        ASSERT_EQ(1, doc.SelectFramePlaying(6, 0));
        EXPECT_EQ(shown, window->GetPicture()) << "while following frames the photo on show is kept";
        ASSERT_EQ(1, doc.SelectFramePlaying(3, 1));
        EXPECT_NE(shown, window->GetPicture()) << "a plain selection shows the photo again";
        EXPECT_EQ(PreviewPictureWindow::OriginAutomatic, window->GetOrigin());

        // Beyond the reach of the search no photo is found: the window, holding no items, goes.
        ASSERT_EQ(1, doc.SelectFrame(39));
        EXPECT_EQ(nullptr, FindPreviewPictureWindow(PreviewPictureWindow::KindAll));
    }
}
