// Preview picture windows: their item lists, the finder functions, the "preview_picture" and
// "preview_wpos" records with their bad input, and a gallery picture of a window with its bar.
#include "korvalis/shell/PreviewPictureWindow.h"

#include "afx/Clipboard.h"
#include "basalt/DIBWrapper.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/Persistent.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "kalo/core/ImageBase.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/VisualImage.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "testsupport/ModalScript.h"

#include "MdiTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Draws a two-tone test picture and returns it encoded as a file of the given type. With width 64,
// columns 0 to 31 get the full colour and 32 to 63 half of it, so RGB(40, 160, 220) becomes
// RGB(20, 80, 110) on the right.
std::vector<uint8_t> Encoded(int width, int height, COLORREF color, gdi::PictureType type)
{
    gdi::Picture picture;
    picture.Allocate(width, height, gdi::PictureFormat::Bgr24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are stride bytes apart, which can be more than width * 3, so the row offset
            // must not be worked out from the width.
            uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3;
            // A left half of the colour and a darker right half, so a picture has something to show.
            const int shade = x < width / 2 ? 1 : 2;
            // The format is Bgr24, so blue comes first in memory.
            p[0] = static_cast<uint8_t>(GetBValue(color) / shade);
            p[1] = static_cast<uint8_t>(GetGValue(color) / shade);
            p[2] = static_cast<uint8_t>(GetRValue(color) / shade);
        }
    std::vector<uint8_t> out;
    gdi::EncodePicture(picture, type, out);
    return out;
}

// Gives each test a main window and a folder of its own. The preview windows are found through
// global functions and waiting places sit in one shared store, so both are emptied around each
// test.
struct PreviewFixture : ::testing::Test
{
    // The built-in types (a BMP file is also a grey-scale thermogram) are registered by the
    // program's environment, before any type lookup.
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("preview_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        PreviewPlacementStore::Instance().Clear();
    }
    // Runs while the main frame still exists, since members are destroyed only after TearDown. The
    // windows go first, then the places and the files.
    void TearDown() override
    {
        for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
            DestroyWindowOrDelete(window);
        PreviewPlacementStore::Instance().Clear();
        fs::remove_all(folder);
    }

    // A BMP file is both a photo and a grey-scale thermogram.
    CString Bmp(const std::string& name, COLORREF color = RGB(40, 160, 220), int w = 64, int h = 48)
    {
        const std::vector<uint8_t> bytes = Encoded(w, h, color, gdi::PictureType::Bmp);
        const fs::path path = folder / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return CString(path.string().c_str());
    }

    // Makes a window on the heap and shows one item in it. The caller does not delete it: the test
    // or TearDown destroys it. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    PreviewPictureWindow* Shown(const CString& path, bool visual)
    {
        auto* window = new PreviewPictureWindow(nullptr);
        EXPECT_TRUE(window->AddItem(path, visual));
        EXPECT_TRUE(window->ShowItem(path, visual));
        afx::PumpPending();
        return window;
    }

    // Returns the text the window writes about itself, in the form ReadRecord takes.
    static std::string Record(const PreviewPictureWindow* window)
    {
        COStreamText out;
        window->Save(&out);
        return out.GetString().GetString();
    }

    // Reads a record as the document does: the factory of its tag makes the object, which loads.
    static IPersistent* ReadRecord(const std::string& text)
    {
        CIStreamText in;
        in.OpenFromString(CString(text.c_str()), "test");
        CString name;
        // The tag is read first because it selects the factory. The factory must already be
        // registered, which is why the record tests call Factory() before they get here.
        EXPECT_TRUE(in.BeginRecordIn(name));
        IPersistentFactory* factory = IPersistentFactory::Find(name);
        EXPECT_NE(nullptr, factory) << name.GetString();
        return factory ? IPersistentFactory::Create(factory, &in, nullptr) : nullptr;
    }

    test::MdiTestFrame frame;
    fs::path folder;
};

// The place of the window in its normal state, as its place object reports it.
CRect Normal(PreviewPictureWindow* window)
{
    RECT rect{};
    window->GetPlace()->GetNormalRect(rect);
    return CRect(rect);
}

// Sets only the position; the other fields of the place keep their defaults.
void PlaceAt(PreviewPictureWindow* window, const CRect& rect)
{
    WindowPlaceInfo place;
    place.position = rect;
    window->GetPlace()->PlaceWindow(place);
}
} // namespace

TEST_F(PreviewFixture, ItemsAreOnePerFileAndKindAndBadFilesGiveNone)
{
    PreviewPictureWindow::Factory(); // the product's registration
    const CString photo = Bmp("a.bmp");
    // The window can live on the stack because no picture is shown in it, so no system window is
    // ever made for it.
    PreviewPictureWindow window(nullptr);
    EXPECT_TRUE(window.AddItem(photo, true));
    EXPECT_TRUE(window.AddItem(photo, true)) << "a duplicate still counts as made";
    ASSERT_EQ(1u, window.GetItems().size());
    EXPECT_TRUE(window.GetItems()[0]->IsVisual());

    EXPECT_TRUE(window.AddItem(photo, false));
    ASSERT_EQ(2u, window.GetItems().size()) << "as visual and as infrared the file is two items";
    EXPECT_FALSE(window.GetItems()[1]->IsVisual());

    const fs::path junk = folder / "junk.bmp";
    // The file starts with the two letters of a BMP signature, so a look at the signature alone
    // would accept it; the picture has to be read to find it bad.
    std::ofstream(junk, std::ios::binary) << "BM not really";
    EXPECT_FALSE(window.AddItem(CString(junk.string().c_str()), true));
    EXPECT_FALSE(window.AddItem(CString((folder / "missing.bmp").string().c_str()), false));
    EXPECT_FALSE(window.AddItem(CString(), true));
    // The three failed calls must leave the earlier two items as they were.
    EXPECT_EQ(2u, window.GetItems().size());
    EXPECT_EQ(nullptr, window.GetSafeHwnd()) << "the window is made by the first picture only";
}

// Three items are listed with the first on show. Next, Previous and Delete are sent as menu
// commands, so their handlers are tested along with the list.
TEST_F(PreviewFixture, StepsAndDeleteFollowTheListAndTheItemOnShow)
{
    const CString a = Bmp("a.bmp"), b = Bmp("b.bmp", RGB(200, 60, 60)), c = Bmp("c.bmp", RGB(60, 200, 60));
    PreviewPictureWindow* window = Shown(a, true);
    ASSERT_TRUE(window->AddItem(b, true));
    ASSERT_TRUE(window->AddItem(c, true));
    EXPECT_TRUE(IsVisualPreviewWindow(window));
    EXPECT_EQ(a, window->GetPicturePath());
    EXPECT_EQ(a, window->GetVisualSourcePath());
    EXPECT_FALSE(window->CanStep(false)) << "Previous on the first item";
    EXPECT_TRUE(window->CanStep(true));

    window->SendMessage(WM_COMMAND, 33315); // Next
    window->SendMessage(WM_COMMAND, 33315);
    EXPECT_EQ(c, window->GetPicturePath());
    EXPECT_FALSE(window->CanStep(true)) << "Next on the last item";
    window->SendMessage(WM_COMMAND, 33316); // Previous
    EXPECT_EQ(b, window->GetPicturePath());

    // Delete removes the item on show and shows its neighbour.
    window->SendMessage(WM_COMMAND, 32792);
    // With b on show in the list a, b, c, its removal leaves a, c and shows c, the item after it.
    // The second Delete removes c, which has nothing after it, so a before it is shown.
    EXPECT_EQ(2u, window->GetItems().size());
    EXPECT_EQ(c, window->GetPicturePath());
    window->SendMessage(WM_COMMAND, 32792);
    ASSERT_EQ(1u, window->GetItems().size());
    EXPECT_EQ(a, window->GetPicturePath());
    EXPECT_FALSE(window->CanDelete()) << "the one item is the one on show";

    // A picture that is not in the list: both steps show the first item, and Delete may too.
    const std::vector<uint8_t> other = Encoded(8, 8, RGB(1, 2, 3), gdi::PictureType::Png);
    // A picture from a stream has no item in the list, so there is no position to step from.
    ASSERT_TRUE(window->SetVisualImageFromStream("elsewhere.png", other.data(), other.size()));
    EXPECT_TRUE(window->GetVisualSourcePath().IsEmpty());
    EXPECT_TRUE(window->CanDelete());
    EXPECT_EQ(a, window->GetNeighbourItem(true)->GetPath());
    EXPECT_EQ(a, window->GetNeighbourItem(false)->GetPath());
}

// The file is good when it is added and is gone when it is shown, so ShowItem has to read it
// again. The failed item leaves the list and the picture on show stays.
TEST_F(PreviewFixture, AnItemThatNoLongerLoadsIsDroppedWhenShown)
{
    const CString a = Bmp("a.bmp"), b = Bmp("b.bmp");
    PreviewPictureWindow* window = Shown(a, true);
    ASSERT_TRUE(window->AddItem(b, true));
    fs::remove(b.GetString());
    EXPECT_FALSE(window->ShowItem(b, true));
    EXPECT_EQ(1u, window->GetItems().size());
    EXPECT_EQ(a, window->GetPicturePath());
}

TEST_F(PreviewFixture, FindersAnswerVisualWindowsFirstOnlyForAllKinds)
{
    const CString path = Bmp("a.bmp");
    // The infrared window is made first on purpose: finding the visual one first then shows that
    // kind goes before age.
    PreviewPictureWindow* infrared = Shown(path, false);
    PreviewPictureWindow* visual = Shown(path, true);
    EXPECT_FALSE(IsVisualPreviewWindow(infrared));
    EXPECT_TRUE(IsVisualPreviewWindow(visual));

    EXPECT_EQ(visual, FindPreviewPictureWindow(PreviewPictureWindow::KindAll));
    EXPECT_EQ((std::vector<PreviewPictureWindow*>{visual, infrared}),
              FindPreviewPictureWindows(PreviewPictureWindow::KindAll));
    EXPECT_EQ(visual, FindPreviewPictureWindow(PreviewPictureWindow::KindVisual));
    EXPECT_EQ(infrared, FindPreviewPictureWindow(PreviewPictureWindow::KindOther));
    EXPECT_EQ(visual, FindVisualPictureWindow());
    // MakeUpper works on a copy, so path keeps its case for the checks below.
    EXPECT_EQ(visual, FindPreviewWindowByPath(CString(path).MakeUpper())) << "paths compare without case";
    EXPECT_EQ(nullptr, FindSnapshotPreviewWindow());

    // A snapshot is never a visual window, whatever it shows.
    auto* snapshot = new PreviewPictureWindow(nullptr);
    auto* dib = new CDIBWrapper(16, 16, 24, &CDIBWrapper::s_Allocator);
    // The window gets its picture as a snapshot and not through the item list.
    ASSERT_TRUE(snapshot->SetSnapshotImage(new CGplusImage(dib, "snapshot")));
    EXPECT_TRUE(snapshot->IsSnapshotWindow());
    EXPECT_FALSE(IsVisualPreviewWindow(snapshot));
    EXPECT_EQ(snapshot, FindSnapshotPreviewWindow());
    // The newer snapshot does not come ahead of the older infrared window.
    EXPECT_EQ(infrared, FindPreviewPictureWindow(PreviewPictureWindow::KindOther));

    // Closing all but the window of a path keeps the first that shows it.
    ClosePreviewWindowsExcept(path);
    afx::PumpPending();
    // Both the infrared and the visual window show this path. The visual one comes first in the
    // finders' order, so it is the one kept.
    EXPECT_EQ((std::vector<PreviewPictureWindow*>{visual}), FindPreviewPictureWindows(PreviewPictureWindow::KindAll));

    // A restarted image set closes every window at once, those not yet made included.
    auto* unshown = new PreviewPictureWindow(nullptr);
    // The window has an item but has shown nothing, so it has no system window and could not be
    // closed by a window message.
    EXPECT_TRUE(unshown->AddItem(path, true));
    AppMessageSender().SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    // No messages are pumped in between, so the windows must be gone when the send returns.
    EXPECT_TRUE(FindPreviewPictureWindows(PreviewPictureWindow::KindAll).empty());
}

// The same photo is given twice under different names and origins. The second call reports success
// but must leave picture, origin and title alone.
TEST_F(PreviewFixture, AQuietEqualThermogramPhotoChangesNothing)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_visual = new CDIBWrapper(8, 6, 24, &CDIBWrapper::s_Allocator);
    // Fills the whole buffer, any row padding included: 6 rows of m_stride bytes.
    std::fill_n(thermo->m_visual->GetBits(), thermo->m_visual->m_stride * 6, uint8_t{90});
    PreviewPictureWindow* window = new PreviewPictureWindow(nullptr);
    ASSERT_TRUE(window->SetThermoDibImage("first.irx", thermo, PreviewPictureWindow::OriginAutomatic));
    CString title;
    window->GetWindowText(title);
    const CImageBase* shown = window->GetPicture();

    EXPECT_TRUE(window->SetThermoDibImage("second.irx", thermo, 3));
    // Comparing pointers shows that the same image object is kept, not an equal copy of it.
    EXPECT_EQ(shown, window->GetPicture());
    EXPECT_EQ(PreviewPictureWindow::OriginAutomatic, window->GetOrigin());
    CString after;
    window->GetWindowText(after);
    EXPECT_EQ(title, after);
    EXPECT_NE(-1, title.Find("first.irx"));

    // Without a photo in the thermogram there is nothing to show.
    CRefcountPtr<CThermo> bare = CThermo::Create();
    EXPECT_FALSE(window->SetThermoDibImage("bare.irx", bare, 0));
    // The refused thermogram must not clear the picture that was on show.
    EXPECT_EQ(shown, window->GetPicture());
}

// Saves a placed window, reads the record once while the window is open and once after it is gone,
// and compares path, picture size and place.
TEST_F(PreviewFixture, ARecordReadBackRecreatesTheWindowAtItsPlace)
{
    PreviewPictureWindow::Factory();
    const CString path = Bmp("photo.bmp", RGB(250, 200, 40), 40, 30);
    PreviewPictureWindow* window = Shown(path, true);
    PlaceAt(window, CRect(120, 80, 420, 300));
    const CRect place = Normal(window);
    const std::string record = Record(window);
    EXPECT_NE(std::string::npos, record.find("preview_picture"));
    EXPECT_NE(std::string::npos, record.find("visual_data_origin"));
    // The space at the end matters: without it the search would also be met by
    // "visual_data_origin".
    EXPECT_NE(std::string::npos, record.find("visual_data "));
    EXPECT_NE(std::string::npos, record.find("wmm_place"));

    // While the window shows the path, a record of it is discarded.
    ReadRecord(record);
    EXPECT_EQ(1u, FindPreviewPictureWindows(PreviewPictureWindow::KindAll).size());

    // The window has to go first, or the record would be discarded as it was just above.
    DestroyWindowOrDelete(window);
    fs::remove(path.GetString()); // the stored picture does not need its file
    ReadRecord(record);
    afx::PumpPending();
    PreviewPictureWindow* back = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(path, back->GetPicturePath());
    EXPECT_EQ(40, back->GetPicture()->GetWidth());
    EXPECT_EQ(30, back->GetPicture()->GetHeight());
    // The place was read from the first window after PlaceAt, so any change the placing made to
    // the rectangle is already in the expected value.
    EXPECT_EQ(place, Normal(back));
}

// An infrared window stores the path of its file and not the picture, so the file is left in place
// here while the record is read back.
TEST_F(PreviewFixture, AnInfraredRecordNamesItsPathAndBadRecordsLeaveNoWindow)
{
    PreviewPictureWindow::Factory();
    const CString path = Bmp("ir.bmp");
    PreviewPictureWindow* window = Shown(path, false);
    const std::string record = Record(window);
    EXPECT_NE(std::string::npos, record.find("infrared_path"));
    // The search covers both visual tags, since each begins with this text.
    EXPECT_EQ(std::string::npos, record.find("visual_data"));
    DestroyWindowOrDelete(window);
    ReadRecord(record);
    PreviewPictureWindow* back = FindPreviewPictureWindow(PreviewPictureWindow::KindOther);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(path, back->GetPicturePath());
    // With this window gone, any window found after a bad record must come from that record.
    DestroyWindowOrDelete(back);

    // Damaged picture bytes, a file that is gone, and nothing at all: no item, no window.
    const char* bad[] = {
        "preview_picture { visual_data_origin string {x.jpg} visual_data binary {ff d8 ff 00 01 02} }\n",
        "preview_picture { visual_data binary {} }\n",
        "preview_picture { infrared_path string {/nowhere/ir.bmp} }\n",
        "preview_picture { }\n",
    };
    for (const char* text : bad)
    {
        // The result is not used: whatever the reader returns, the finder must see no window
        // afterwards.
        ReadRecord(text);
        EXPECT_TRUE(FindPreviewPictureWindows(PreviewPictureWindow::KindAll).empty()) << text;
    }
}

// A place record can arrive before any window shows its picture. The place then waits in the store
// under its path until a window shows that path.
TEST_F(PreviewFixture, CollectionPlacesGoToTheWindowOrWaitForIt)
{
    PreviewPlacementStore::Factory();
    const CString path = Bmp("p.bmp");
    const CString other = Bmp("q.bmp");
    PreviewPictureWindow* window = Shown(path, true);
    // The record names the second picture, while the open window shows the first. Its place must
    // stay the same rectangle as the one given to PlaceAt at the end, or the last check fails.
    const std::string position =
        "preview_wpos { picture_path string {" + std::string(other.GetString()) +
        "} wmm_place { position binary {64 00 00 00 32 00 00 00 2c 01 00 00 fa 00 00 00} } }\n";
    IPersistent* read = ReadRecord(position);
    ASSERT_NE(nullptr, read);
    // The object read only carries the place into the store. Once it is deleted, the count of 1
    // shows that the store holds the place itself.
    read->GetFactory()->DeleteEmptyObject(read);
    EXPECT_EQ(1u, PreviewPlacementStore::Instance().GetCount()) << "no window shows the path yet";

    // The first window that shows the path takes the place, once.
    PreviewPictureWindow* later = Shown(other, true);
    // The count falls to 0 because the place is used up; another window for this path would not
    // get it.
    EXPECT_EQ(0u, PreviewPlacementStore::Instance().GetCount());
    // The first window is put at the same rectangle and asked for the result, so any adjustment
    // made in placing affects both sides alike.
    const CRect expected = [&]
    {
        PlaceAt(window, CRect(100, 50, 300, 250));
        return Normal(window);
    }();
    EXPECT_EQ(expected, Normal(later));
}

// Saves a picture of the window and checks it by colour only, so the test does not depend on exact
// positions in the window.
TEST_F(PreviewFixture, GalleryPictureOfAVisualWindowWithItsBar)
{
    const CString path = Bmp("gallery.bmp", RGB(30, 140, 200), 160, 120);
    PreviewPictureWindow* window = Shown(path, true);
    PlaceAt(window, CRect(20, 20, 260, 240));
    window->UpdateNow();
    const QImage image = test::Picture(window->GetSafeHwnd());
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(test::SaveGallery(image, "korvalis-preview-picture-window.png"));
    // The photo's left half shows somewhere in the middle of the window.
    bool found = false;
    // Looks for the exact full colour of the left half and stops at the first hit through the
    // conditions of both loops.
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = test::PixelAt(image, x, y) == RGB(30, 140, 200);
    EXPECT_TRUE(found);
    // The bar's buttons show their pictures: Previous and Next on green tiles, Delete on red.
    auto barShows = [&](COLORREF colour)
    {
        // Only the top 60 rows are searched, where the bar is; min keeps the loop inside an image
        // that is lower than that.
        for (int y = 0; y < std::min(image.height(), 60); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (test::PixelAt(image, x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(barShows(RGB(0x4E, 0x9A, 0x6A)));
    EXPECT_TRUE(barShows(RGB(0xB4, 0x3C, 0x4B)));
}

// Each run empties the clipboard, answers the format dialog and reports which formats are there,
// as the pair metafile, bitmap.
TEST_F(PreviewFixture, CopyAsksForTheFormatAndCopiesTheDrawingInIt)
{
    PreviewPictureWindow* window = Shown(Bmp("copy.bmp"), true);
    const auto copy = [&](INT_PTR answer, int button)
    {
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::CloseClipboard();
        test::ModalScript script;
        script.Dialog(answer, [button](CWnd& dialog)
                      { dialog.CheckRadioButton(CDialogClipFormat::kBitmap, CDialogClipFormat::kMetafile, button); });
        // The script is set up before the command because the dialog opens while the message is
        // being handled.
        window->SendMessage(WM_COMMAND, 57634, 0);
        EXPECT_EQ(1u, script.Requests().size());
        if (!script.Requests().empty())
        {
            EXPECT_EQ(CDialogClipFormat::IDD, script.Requests()[0].templateId);
        }
        return std::make_pair(::IsClipboardFormatAvailable(CF_ENHMETAFILE) != FALSE,
                              ::IsClipboardFormatAvailable(CF_BITMAP) != FALSE);
    };
    // The chosen format must be there and the other one absent, so a copy that put both on the
    // clipboard would fail.
    EXPECT_EQ(std::make_pair(true, false), copy(IDOK, CDialogClipFormat::kMetafile));
    EXPECT_EQ(std::make_pair(false, true), copy(IDOK, CDialogClipFormat::kBitmap));
    // A metafile is chosen and then cancelled, so the clipboard must stay empty.
    EXPECT_EQ(std::make_pair(false, false), copy(IDCANCEL, CDialogClipFormat::kMetafile));
}

// The two targets differ only in their extension, and the same command has to write the format
// that goes with each.
TEST_F(PreviewFixture, ExportWritesTheDrawingAsPictureOrMetafile)
{
    PreviewPictureWindow* window = Shown(Bmp("export.bmp"), true);
    for (const char* name : {"drawing.png", "drawing.emf"})
    {
        const fs::path target = folder / name;
        test::ModalScript script;
        script.FileDialog({CString(target.string().c_str())});
        window->SendMessage(WM_COMMAND, 32910, 0);
        // ASSERT, because the next line reads the first request and needs it to exist.
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CreateExportFileFilter(67).filter, script.Requests()[0].filter);
        EXPECT_TRUE(fs::exists(target)) << name;
        // More than 16 bytes rules out a file that was created but left empty or nearly so.
        EXPECT_GT(fs::file_size(target), 16u) << name;
    }
    // Opening the file as an enhanced metafile shows that its content fits the extension.
    HENHMETAFILE metafile = ::GetEnhMetaFile((folder / "drawing.emf").string().c_str());
    EXPECT_NE(nullptr, metafile);
    ::DeleteEnhMetaFile(metafile);
}
