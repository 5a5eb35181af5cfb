// The 3D window: one window for the document, closing with the image set, the display-mode
// commands and their state, turning the scene by dragging, its record in the analysis collection,
// its exports, copy and print, and gallery pictures of the three modes.
#include "korvalis/shell/KaloImage3DWindow.h"

#include "afx/Clipboard.h"
#include "afx/WinApp.h"
#include "basalt/AviManager.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt_desk/AviDialogs.h"
#include "gdi/Picture.h"
#include "kalo/core/Thermo.h"
#include "kalo3d/Kalo3dImageView.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/tests/MdiTestFixture.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// Gives a test something to send application messages from, so that it can announce a restart or
// reset without changing the document itself.
class Sender : public AppMessageSender
{
};

// The members depend on their order: the root and the temporary directory are made before the
// frame, and the document comes last. They go in reverse order, so the document is destroyed while
// the main window still exists.
struct Window3DFixture
{
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    test::MdiTestFrame frame;
    ThermoDoc doc;

    Window3DFixture()
    {
        // A fixed 96 DPI keeps sizes in pixels independent of the screen the tests run on.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(64, 48), 1));
        // Cleared after the image is shown, so that a test which later finds the document modified
        // knows that its own action did it.
        doc.SetModifiedFlag(FALSE);
    }
    ~Window3DFixture()
    {
        // The destructor body runs before the members are destroyed, so the 3D window closes while
        // its document and frame are still there. When a test has closed the window already,
        // DeleteEmpty gets null here.
        KaloImage3DWindow::DeleteEmpty(KaloImage3DWindow::GetOpenWindow());
        afx::PumpPending();
    }
    // Messages are pumped before the window is looked up, so work posted while showing it is done.
    // A second call returns the window that is already open.
    KaloImage3DWindow* Open()
    {
        ShowImage3DWindow(&doc);
        afx::PumpPending();
        return KaloImage3DWindow::GetOpenWindow();
    }
    // Walks the direct children of the MDI client. Tests compare two counts instead of expecting a
    // fixed number, so other children of the client do not matter.
    int ChildCount() const
    {
        int n = 0;
        for (HWND h = ::GetWindow(frame.Client(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
            ++n;
        return n;
    }
    // SendMessage returns only when the handler has finished, including a modal dialog it opens. A
    // ModalScript must therefore be prepared before the call. The pump afterwards handles what the
    // handler posted.
    static void Command(KaloImage3DWindow* window, UINT id)
    {
        window->SendMessage(WM_COMMAND, id, 0);
        afx::PumpPending();
    }
    // Returns {enabled, check mark}, so {true, 1} is a usable button shown as pressed. As in MFC,
    // the TRUE passed to DoUpdate disables a command without a handler, so an enabled result also
    // shows that the window handles it.
    static std::pair<bool, int> Update(KaloImage3DWindow* window, UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(window, TRUE);
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }
};

// Binary mode keeps line ends as they are on disk, so the text can be edited and written back
// unchanged elsewhere. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when the
// next line loads it.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Changes the first occurrence only. If the searched text is missing, the expectation fails and
// the text comes back unchanged, so a changed file format shows up here and not as a puzzling load
// result.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

CRect NormalRect(KaloImage3DWindow* window)
{
    CRect r;
    window->GetPlace().GetNormalRect(r);
    return r;
}
} // namespace

// Both messages end in the same state, no open window, but each needs a window of its own to
// close, hence the second Open before the reset.
TEST(Image3DWindow, ShowingTwiceKeepsOneWindowAndTheImageSetRestartClosesIt)
{
    Window3DFixture f;
    EXPECT_TRUE(CanShowImage3D(&f.doc));
    ThermoDoc empty;
    EXPECT_FALSE(CanShowImage3D(&empty));
    EXPECT_FALSE(CanShowImage3D(nullptr));

    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(::IsWindow(window->GetSafeHwnd()));
    CString title;
    window->GetWindowText(title);
    EXPECT_EQ(title, CString("3D Image - ") + f.doc.GetImageFileName());
    // At least the minimum size, without a minimise box.
    CRect rect;
    window->GetWindowRect(&rect);
    EXPECT_GE(rect.Width(), KaloImage3DWindow::MinimumSize().cx);
    EXPECT_GE(rect.Height(), KaloImage3DWindow::MinimumSize().cy);
    EXPECT_EQ(window->GetStyle() & WS_MINIMIZEBOX, 0u);
    // The view shows a copy of the document's thermogram.
    ASSERT_NE(window->GetThermo(), nullptr);
    // Different pointers with the same width: the window holds its own thermogram and not the
    // document's.
    EXPECT_NE(window->GetThermo(), f.doc.GetThermo());
    EXPECT_EQ(window->GetThermo()->m_width, 64);

    // Counted with the window open, so an unchanged count after the second Open means no second
    // window, and one less after the restart means the child is really gone.
    const int children = f.ChildCount();
    EXPECT_EQ(f.Open(), window);
    EXPECT_EQ(f.ChildCount(), children);

    Sender sender;
    sender.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), nullptr);
    EXPECT_EQ(f.ChildCount(), children - 1);

    // The collection's reset closes it too.
    ASSERT_NE(f.Open(), nullptr);
    sender.SendAppMessage(AppMsg::CollectionResetting, 0, nullptr);
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), nullptr);
}

TEST(Image3DWindow, ModeButtonsNeedDataAndCheckTheModeShown)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    using W = KaloImage3DWindow;
    // Surface is the mode a new window starts in. The three modes exclude each other, which the
    // checks after the lattice command show again.
    EXPECT_EQ(f.Update(window, W::ID_3D_SURFACE), std::make_pair(true, 1));
    EXPECT_EQ(f.Update(window, W::ID_3D_DOTS), std::make_pair(true, 0));
    f.Command(window, W::ID_3D_LATTICE);
    EXPECT_EQ(window->GetView().GetDisplayMode(), e_Kalo3dLattice);
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(f.Update(window, W::ID_3D_LATTICE), std::make_pair(true, 1));
    EXPECT_EQ(f.Update(window, W::ID_3D_SURFACE).second, 0);
    // This window has to go first, because the next part needs one made for the empty document and
    // only one is open at a time.
    KaloImage3DWindow::DeleteEmpty(window);
    afx::PumpPending();

    // A document without an image: nothing to show, the modes are disabled.
    ThermoDoc empty;
    // CanShowImage3D is false for such a document, yet showing it directly still makes a window.
    // That is the way to reach the buttons in their disabled state.
    ShowImage3DWindow(&empty);
    afx::PumpPending();
    window = KaloImage3DWindow::GetOpenWindow();
    ASSERT_NE(window, nullptr);
    for (UINT id : {W::ID_3D_SURFACE, W::ID_3D_LATTICE, W::ID_3D_DOTS})
        EXPECT_FALSE(f.Update(window, id).first) << id;
    // The empty document is local to the test and is destroyed before the fixture, so its window
    // is deleted here and not left to the fixture's destructor.
    KaloImage3DWindow::DeleteEmpty(window);
    afx::PumpPending();
}

// The display-mode buttons of the window's bar tell what they show as tool tips, and have no
// status text.
TEST(Image3DWindow, ModeButtonsHaveTheirToolTips)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetCommandBars(), nullptr);
    CXTPToolBar* bar = window->GetCommandBars()->GetAt(0);
    ASSERT_NE(bar, nullptr);
    using W = KaloImage3DWindow;
    const std::pair<UINT, const char*> tips[] = {{W::ID_3D_SURFACE, "Displays image as 3D surface."},
                                                 {W::ID_3D_LATTICE, "Displays image as 3D lattice."},
                                                 {W::ID_3D_DOTS, "Displays image as 3D dots."}};
    for (const auto& [id, tip] : tips)
    {
        // The command id is also the control id, so each button is found whatever its position in
        // the bar.
        CXTPControl* control = bar->GetControls()->FindControl(static_cast<int>(id));
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(CString(tip), CXTPCommandBar::ToolTipOf(*control)) << id;
        EXPECT_EQ(CString(), CXTPCommandBar::PromptOf(*control)) << id;
    }
}

TEST(Image3DWindow, DraggingTurnsTheSceneAndMarksTheDocumentModified)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    C3DKaloImageView& view = window->GetView();
    // The mouse events go straight to the Qt widget behind the view's handle, in the view's own
    // coordinates.
    QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    const Kalo3dSceneOrientation before = view.GetSceneOrientation();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(widget, QPoint(70, 60));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    afx::PumpPending();
    const Kalo3dSceneOrientation after = view.GetSceneOrientation();
    // Half a unit per pixel: from (50, 50) to (70, 60) is 20 pixels across and 10 down, which adds
    // 10 to the turn and 5 to the tilt.
    EXPECT_DOUBLE_EQ(after.turn, before.turn + 10);
    EXPECT_DOUBLE_EQ(after.tilt, before.tilt + 5);
    EXPECT_TRUE(f.doc.IsModified());
    // Moving without the button turns nothing.
    QTest::mouseMove(widget, QPoint(10, 10));
    afx::PumpPending();
    EXPECT_EQ(view.GetSceneOrientation(), after);
}

// One saved text serves the whole test. It is loaded as it is, then with damaged values, then with
// a record that cannot be read, and at last without a main window.
TEST(Image3DWindow, ACollectionWrittenWithTheWindowOpenReopensItWhereAndAsItWas)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    f.Command(window, KaloImage3DWindow::ID_3D_DOTS);
    // Mode, orientation and place are all changed before saving, so that a window reopened with
    // its defaults would not pass.
    Kalo3dSceneOrientation turned;
    turned.turn = 200;
    turned.tilt = 70;
    turned.zoom = 1.5;
    window->GetView().SetSceneOrientation(turned);
    window->MoveWindow(48, 32, 400, 320);
    afx::PumpPending();
    // Taken after the pump, when the move has been processed. It is compared with the reopened
    // window's place.
    const CRect place = NormalRect(window);

    const std::string path = f.dir.File("image.clt");
    ASSERT_TRUE(f.doc.GetCollection()->SaveToText(path.c_str(), false));
    const std::string text = ReadText(path);
    ASSERT_NE(text.find("kalo_image_3D"), std::string::npos) << text;
    // The window must be closed before loading, otherwise the load would only update it and not
    // show that the record can create one.
    KaloImage3DWindow::DeleteEmpty(window);
    afx::PumpPending();
    ASSERT_EQ(KaloImage3DWindow::GetOpenWindow(), nullptr);

    ASSERT_TRUE(f.doc.GetCollection()->LoadFromText(path.c_str()));
    afx::PumpPending();
    window = KaloImage3DWindow::GetOpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetView().GetDisplayMode(), e_Kalo3dDots);
    EXPECT_EQ(window->GetView().GetSceneOrientation(), turned);
    EXPECT_EQ(NormalRect(window), place);
    const int children = f.ChildCount();

    // Reading again while it is open keeps the one window. Damaged values: an unknown mode text is
    // the surface, an orientation that is no record the default one.
    const size_t orientation = text.find("scene_orientation");
    ASSERT_NE(orientation, std::string::npos);
    // The cut runs from the name of the entry through the first closing brace after "zoom". The
    // whole piece is replaced by an entry of the same name with a plain number.
    const size_t orientationEnd = text.find('}', text.find("zoom", orientation)) + 1;
    const std::string damaged =
        Replace(text, text.substr(orientation, orientationEnd - orientation), "scene_orientation int {7}");
    // Makes sure the mode text was really changed, otherwise the surface check below would say
    // nothing about unknown modes.
    ASSERT_NE(Replace(damaged, "string {dots}", "string {bogus}"), damaged);
    WriteText(path, Replace(damaged, "string {dots}", "string {bogus}"));
    const bool read = f.doc.GetCollection()->LoadFromText(path.c_str());
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), window);
    EXPECT_EQ(f.ChildCount(), children);
    // The values are compared only after a successful read. Otherwise the damaged text is printed,
    // as it is needed to see where reading stopped.
    if (read)
    {
        EXPECT_EQ(window->GetView().GetDisplayMode(), e_Kalo3dSurface);
        EXPECT_EQ(window->GetView().GetSceneOrientation(), Kalo3dSceneOrientation{});
    }
    else
        ADD_FAILURE() << damaged;

    // A record that cannot be read: the read fails, the open window stays, and a window made only
    // for the record goes again.
    const std::string broken = Replace(text, "position binary {30 00 00 00", "position binary {30 00 00");
    WriteText(path, broken);
    EXPECT_FALSE(f.doc.GetCollection()->LoadFromText(path.c_str()));
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), window);
    KaloImage3DWindow::DeleteEmpty(window);
    afx::PumpPending();
    // The same broken file again, now with no window open, so the load has to make one for the
    // record and take it away when reading fails.
    EXPECT_FALSE(f.doc.GetCollection()->LoadFromText(path.c_str()));
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), nullptr);
    EXPECT_EQ(f.ChildCount(), children - 1);

    // Where no window can be made (no main window) the record is read past and the rest is read.
    WriteText(path, text);
    // The main window is taken away for this one load and put back at once, since the pump and the
    // Open that follow need it.
    AfxGetApp()->m_pMainWnd = nullptr;
    EXPECT_TRUE(f.doc.GetCollection()->LoadFromText(path.c_str()));
    AfxGetApp()->m_pMainWnd = f.frame.main;
    afx::PumpPending();
    EXPECT_EQ(KaloImage3DWindow::GetOpenWindow(), nullptr);
    window = f.Open();
    ASSERT_NE(window, nullptr);

    // Without the window the next collection has no record of it.
    KaloImage3DWindow::DeleteEmpty(window);
    afx::PumpPending();
    ASSERT_TRUE(f.doc.GetCollection()->SaveToText(path.c_str(), false));
    EXPECT_EQ(ReadText(path).find("kalo_image_3D"), std::string::npos);
}

TEST(Image3DWindow, ExportsPngAndJpegThatReadBackAndRefusesOtherFormats)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    const struct
    {
        const char* file;
        int filterIndex;
        gdi::PictureType type;
    } cases[] = {{"view.png", 1, gdi::PictureType::Png}, {"view.jpg", 2, gdi::PictureType::Jpeg}};
    // The filter index counts from 1: PNG is 1, JPEG 2 and AVI, further down, 3.
    for (const auto& c : cases)
    {
        test::ModalScript script;
        const std::string path = f.dir.File(c.file);
        script.FileDialog({CString(path.c_str())}, c.filterIndex);
        f.Command(window, KaloImage3DWindow::ID_3D_EXPORT);
        ASSERT_EQ(script.Requests().size(), 1u) << c.file;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The type is recognised from the bytes written and not from the file name, so a PNG saved
        // under a .jpg name would fail.
        EXPECT_EQ(gdi::DetectPicture(bytes.data(), bytes.size()), c.type) << c.file;
        gdi::Picture picture;
        ASSERT_TRUE(gdi::DecodePicture(bytes.data(), bytes.size(), picture)) << c.file;
        CRect client;
        window->GetView().GetClientRect(&client);
        // The export is pixel for pixel as large as the view's client area, without the window's
        // frame or bar.
        EXPECT_EQ(picture.width, client.Width());
        EXPECT_EQ(picture.height, client.Height());
    }
    {
        // A name without extension gets the chosen filter's.
        test::ModalScript script;
        script.FileDialog({CString(f.dir.File("plain").c_str())}, 1);
        f.Command(window, KaloImage3DWindow::ID_3D_EXPORT);
        EXPECT_TRUE(std::filesystem::exists(f.dir.File("plain.png")));
    }
    {
        // AVI: the frame rate, then one video frame of the view per image of the set.
        ASSERT_TRUE(
            f.doc.GetImageSequence()->AppendFrames({GradientImage::Make(64, 48), GradientImage::Make(64, 48)}, 1));
        test::ModalScript script;
        // The answers are used in the order in which the export asks: file name, frame rate,
        // closing message.
        script.FileDialog({CString(f.dir.File("video.avi").c_str())}, 3).Dialog(IDOK).MessageBox(IDOK);
        f.Command(window, KaloImage3DWindow::ID_3D_EXPORT);
        ASSERT_EQ(script.Requests().size(), 3u);
        EXPECT_EQ(CDialogFrameRate::IDD, script.Requests()[1].templateId);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), script.Requests()[2].type & MB_ICONMASK);
        AviManager video(f.dir.File("video.avi").c_str());
        CRect client;
        window->GetView().GetClientRect(&client);
        // Two images were appended and two video frames are expected. The live image the fixture
        // put on show adds none.
        EXPECT_EQ(2u, video.GetFileInfo().length);
        EXPECT_EQ(static_cast<DWORD>(client.Width()), video.GetFileInfo().width);
        EXPECT_EQ(static_cast<DWORD>(client.Height()), video.GetFileInfo().height);
    }
    {
        // Another extension: the user is told, nothing is written.
        test::ModalScript script;
        // The name has its own extension, so it decides and not the PNG filter chosen with index
        // 1. The second answer is for the message to the user.
        script.FileDialog({CString(f.dir.File("view.bmp").c_str())}, 1).MessageBox(IDOK);
        f.Command(window, KaloImage3DWindow::ID_3D_EXPORT);
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(f.dir.File("view.bmp")));
    }
}

TEST(Image3DWindow, CopiesAPictureAndPrintsOnePage)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    f.Command(window, KaloImage3DWindow::ID_3D_COPY);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
    ::CloseClipboard();

    test::ModalScript script;
    const std::string pdf = f.dir.File("view.pdf");
    // The script answers the print dialog and sends the output to a PDF file, so no printer is
    // needed.
    script.PrintDialog(IDOK, pdf.c_str());
    f.Command(window, KaloImage3DWindow::ID_3D_PRINT);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // A rough lower bound that tells a page with a picture from an almost empty file.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST(Image3DWindow, GalleryOfTheThreeModes)
{
    Window3DFixture f;
    KaloImage3DWindow* window = f.Open();
    ASSERT_NE(window, nullptr);
    // A fixed size keeps the three pictures comparable and the row examined below in the middle of
    // the view.
    window->MoveWindow(0, 0, 520, 420);
    const struct
    {
        UINT command;
        const char* file;
    } modes[] = {{KaloImage3DWindow::ID_3D_SURFACE, "kalo-3d-window-surface.png"},
                 {KaloImage3DWindow::ID_3D_LATTICE, "kalo-3d-window-lattice.png"},
                 {KaloImage3DWindow::ID_3D_DOTS, "kalo-3d-window-dots.png"}};
    for (const auto& m : modes)
    {
        f.Command(window, m.command);
        const QImage picture = test::Picture(window->GetSafeHwnd());
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(test::SaveGallery(picture, m.file));
        // The mesh shows in colour in the middle of the view.
        int coloured = 0;
        for (int x = 0; x < picture.width(); ++x)
        {
            const QColor c = picture.pixelColor(x, picture.height() / 2);
            // Grey has equal channels and counts as nothing: (200, 200, 200) gives 0, while (200,
            // 60, 40) gives 160 and is counted. More than five such pixels are asked for, so that
            // a stray one is not enough.
            coloured += std::abs(c.red() - c.blue()) > 40;
        }
        EXPECT_GT(coloured, 5) << m.file;
    }
}
