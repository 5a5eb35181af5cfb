// The folder's file list: view types, thumbnails through the registered extractor, the filter,
// folder events, renaming, the context menu, drops and the custom message sink.
#include "basalt_desk/ShellFolderView.h"
#include "basalt_desk/Shell.h"

#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "com/Persist.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "shell/ExtractImage.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}: the class the desktop makes thermogram thumbnails with.
const CLSID kThumbnails = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

// A stand-in extractor: ".lin" files get a 24 x 12 red picture, others are refused.
class FakeExtractor final : public IPersistFile, public IExtractImage
{
public:
    // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. IID_IUnknown is
    // answered through the IPersistFile base every time, which keeps one pointer as the object's
    // COM identity.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPersistFile) || IsEqualGUID(riid, IID_IPersist))
            *ppv = static_cast<IPersistFile*>(this);
        else if (IsEqualGUID(riid, IID_IExtractImage))
            *ppv = static_cast<IExtractImage*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Reached only when an interface was handed out, so each successful query owes one Release
        // and a refused one owes none.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The result is kept in a local because m_refs is gone once the object has deleted itself.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetClassID(CLSID* id) override
    {
        *id = kThumbnails;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPCOLESTR name, DWORD) override
    {
        m_path = name;
        // The length test keeps size() - 4 from wrapping below zero and also refuses a bare
        // ".lin". For "IR_0001.lin", 11 characters, the comparison starts at index 7. It is
        // case-sensitive, so ".LIN" fails.
        return m_path.size() > 4 && m_path.compare(m_path.size() - 4, 4, u".lin") == 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocation(LPWSTR, DWORD, DWORD*, const SIZE* size, DWORD, DWORD*) override
    {
        // Only the wanted size is read. The path buffer, priority and flags are left untouched,
        // and Extract draws 24 x 12 whatever was asked for.
        m_size = *size;
        return S_OK;
    }
    STDMETHODIMP Extract(HBITMAP* bitmap) override
    {
        // The top byte of each pixel is 0, yet the tests expect 0xFF there in the view's cell, so
        // the opaque alpha has to come from the code that uses this bitmap.
        std::vector<uint32_t> pixels(24 * 12, 0x00FF0000u);
        BITMAPINFO info{};
        // A negative height makes row 0 the top row. At 32 bits a row is 24 * 4 = 96 bytes and
        // needs no padding, so a single copy of 1152 bytes fills the whole section.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 24, -12, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        *bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!*bitmap || !bits)
            return E_FAIL;
        std::memcpy(bits, pixels.data(), pixels.size() * 4);
        // Counted only once a bitmap exists, so refused files and failed allocations do not show
        // up in the totals the tests compare.
        ++extracted;
        if (std::this_thread::get_id() == windowThread)
            ++onWindowThread;
        return S_OK;
    }
    // The counters are static because the factory makes a new extractor for each request and the
    // tests never hold one. They are atomic because Extract may run on another thread than the
    // test that reads them.
    static std::atomic<int> extracted;
    static std::atomic<int> onWindowThread;
    static std::thread::id windowThread;

private:
    // Starts at 1 for the creator, which must Release once after its first query.
    std::atomic<ULONG> m_refs{1};
    std::u16string m_path;
    SIZE m_size{};
};
std::atomic<int> FakeExtractor::extracted{0};
std::atomic<int> FakeExtractor::onWindowThread{0};
// Set during static initialisation, on the thread that goes on to run the tests and create the
// windows.
std::thread::id FakeExtractor::windowThread = std::this_thread::get_id();

class FakeFactory : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory))
        {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is deleted here: the tests keep the factory on their stack.
    // Its registration must therefore be revoked before the test function returns.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return E_NOINTERFACE;
        auto* object = new FakeExtractor;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1 and
        // the caller owns the object; after a failed one it goes from 1 to 0 and the object
        // deletes itself.
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

void Touch(const fs::path& path)
{
    // The temporary stream closes at the end of the statement, so the 10 bytes are on disk before
    // the next line runs. An existing file is truncated first.
    std::ofstream(path) << "thermogram";
}

class ShellFolderViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "Older");
        Touch(folder / "IR_0001.lin");
        Touch(folder / "IR_0002.lin");
        Touch(folder / "notes.txt");
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 320}, nullptr, 0));
        // The view is a child of the host, so the host window has to exist first. Tests that add
        // more views under the same host give them other ids, 13 and 14.
        ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 480, 320}, &host, 12));
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, in which case there may be no host
        // window to destroy.
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
    }
    // Reads column 0 in row order, so comparing the result checks the sorting as well as the
    // contents.
    std::vector<CString> Names()
    {
        std::vector<CString> out;
        for (int i = 0; i < view.GetListCtrl().GetItemCount(); ++i)
            out.push_back(view.GetListCtrl().GetItemText(i, 0));
        return out;
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The application object outlives the windows, folder needs dir to be ready, and the
    // view goes before the shell it takes items from.
    CWinApp app{"folderview"};
    test::TempDir dir;
    fs::path folder = fs::path(dir.Path()) / "Survey";
    CWnd host;
    CShell shell;
    CShellFolderView view;
};
} // namespace

// Picture files show themselves without any extractor: a PNG and a JPEG as the picture scaled with
// its aspect; a damaged picture, a text file and a FIFO named like a picture keep their icon.
TEST_F(ShellFolderViewTest, PictureFilesShowThemselvesAsThumbnails)
{
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(80, 40, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            picture.pixels[static_cast<size_t>(y * picture.stride + x * 3 + 1)] = 0xC0; // green
    // At most keep bytes are written: SIZE_MAX leaves the file whole, while 60 cuts a PNG after
    // its 33 bytes of signature and header but before its end. A failed ASSERT in here leaves only
    // the lambda, not the test.
    const auto write = [&](const char* name, gdi::PictureType type, size_t keep)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(gdi::EncodePicture(picture, type, bytes));
        bytes.resize(std::min(keep, bytes.size()));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("photo.png", gdi::PictureType::Png, SIZE_MAX);
    write("photo.jpg", gdi::PictureType::Jpeg, SIZE_MAX);
    write("torn.png", gdi::PictureType::Png, 60);
    std::ofstream(folder / "fake.png") << "not a picture";
    // A FIFO named like a picture: nothing waits on it (no program ever writes to it).
    test::FifoWatchdog fifo((folder / "fifo.jpg").string());
    ASSERT_TRUE(fifo.Made());

    view.SetThumbnailSize(48);
    view.SetViewType(CShellFolderView::vtThumbnails);
    view.SetFolder(shell.BindToSystemPath(folder.string().c_str(), TRUE));
    // Thumbnails are made on another thread, so HasThumbnail says nothing final before this
    // returns.
    view.WaitForThumbnails();
    std::map<CString, bool> shown;
    for (int i = 0; i < view.GetItemCount(); ++i)
        shown[view.GetItemPtr(i)->GetSystemName()] = view.HasThumbnail(i);
    EXPECT_TRUE(shown["photo.png"]);
    EXPECT_TRUE(shown["photo.jpg"]);
    EXPECT_FALSE(shown["torn.png"]);
    EXPECT_FALSE(shown["fake.png"]);
    EXPECT_FALSE(shown["notes.txt"]);
    // Indexing the map adds a missing name as false, so EXPECT_FALSE alone would also pass for a
    // file that was never listed. The count has to be checked before the next line's lookup
    // inserts the key.
    EXPECT_TRUE(shown.count("fifo.jpg"));
    EXPECT_FALSE(shown["fifo.jpg"]);
    // Asks for the FIFO's picture directly too, ahead of the watchdog check, so that one check
    // covers both the view's path and this call.
    EXPECT_EQ(ExtractItemThumbnail(*shell.BindToSystemPath(fifo.Path().c_str(), TRUE), 48), nullptr);
    EXPECT_FALSE(fifo.Fired()) << "the thumbnails waited on the FIFO";

    // 80 x 40 fits 48 x 48 as 48 x 24, centred: green in the middle, clear above and below.
    HBITMAP bitmap = ExtractItemThumbnail(*shell.BindToSystemPath((folder / "photo.png").string().c_str(), TRUE), 48);
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    ASSERT_NE(GetObject(bitmap, sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, 48);
    EXPECT_EQ(description.bmHeight, 24);
    DeleteObject(bitmap);
    CListCtrl& list = view.GetListCtrl();
    for (int i = 0; i < view.GetItemCount(); ++i)
        if (view.GetItemPtr(i)->GetSystemName() == "photo.png")
        {
            const uint32_t* cell = list.GetImageList(LVSIL_SMALL)->GetPixels(list.GetItemImage(i));
            ASSERT_NE(cell, nullptr);
            // Cells are 48 pixels wide, so 24 * 48 + 24 is row 24, column 24. The picture's 24
            // rows fill rows 12 to 35, which leaves row 4 clear.
            EXPECT_EQ(cell[24 * 48 + 24], 0xFF00C000u);
            EXPECT_EQ(cell[4 * 48 + 24], 0u) << "above the picture";
        }
}

// A folder whose children were read before it is shown (as the folder tree reads a new folder's)
// is read anew: files that came since are listed.
TEST_F(ShellFolderViewTest, AFolderIsReadAnewWhenShown)
{
    CShellItemPtr item = shell.BindToSystemPath(folder.string().c_str(), TRUE);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetChildren().size(), 4u);
    // No Poll or message pump follows, so the new file can only be listed because SetFolder itself
    // reads the children again.
    Touch(folder / "IR_0003.lin");
    view.SetFolder(item);
    EXPECT_EQ(Names(), (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "IR_0003.lin", "notes.txt"}));
}

TEST_F(ShellFolderViewTest, ListsTheFolderWithDetailsAndThumbnailsFromTheExtractor)
{
    view.SetFolder(shell.BindToSystemPath(folder.string().c_str(), TRUE));
    EXPECT_EQ(Names(), (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "notes.txt"}));
    CListCtrl& list = view.GetListCtrl();
    // Row 0 is the folder, so row 1 is IR_0001.lin. Its 10 bytes show as 1 KB, not 0.
    EXPECT_EQ(list.GetItemText(1, 1), "1 KB");
    EXPECT_EQ(list.GetItemText(1, 2), "LIN File");
    EXPECT_EQ(list.GetItemText(0, 2), "Folder");

    // Without an extractor every item keeps its icon.
    view.SetViewType(CShellFolderView::vtThumbnails);
    EXPECT_FALSE(view.HasThumbnail(1));

    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    FakeFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kThumbnails, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Set after the class is registered, so the pictures asked for from here on can find the
    // extractor.
    view.SetThumbnailSize(48);
    view.WaitForThumbnails();
    // Revoked only after the wait, because the thumbnail thread may still be calling the factory,
    // which lives on this stack.
    CoRevokeClassObject(cookie);
    CoUninitialize();
    EXPECT_EQ(
        (std::vector<bool>{view.HasThumbnail(0), view.HasThumbnail(1), view.HasThumbnail(2), view.HasThumbnail(3)}),
        (std::vector<bool>{false, true, true, false}));
    // The picture sits centred in its square.
    CImageList* images = list.GetImageList(LVSIL_SMALL);
    ASSERT_NE(images, nullptr);
    const uint32_t* cell = images->GetPixels(list.GetItemImage(1));
    ASSERT_NE(cell, nullptr);
    // Row 24 lies inside the picture whether its 12 rows are kept (rows 18 to 29) or doubled to 24
    // (rows 12 to 35). Row 2 is outside in both cases.
    EXPECT_EQ(cell[24 * 48 + 24], 0xFFFF0000u);
    EXPECT_EQ(cell[2 * 48 + 24], 0u) << "above the picture";
}

// Thumbnails are made on the view's own thread while the rows already show; when the folder
// changes, only new and changed files are pictured again.
TEST_F(ShellFolderViewTest, ThumbnailsAreMadeOffTheWindowsThreadAndOnlyForChangedFiles)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    FakeFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kThumbnails, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // The counters are shared by the whole program, and an earlier test may have raised them.
    FakeExtractor::extracted = 0;
    FakeExtractor::onWindowThread = 0;
    view.SetThumbnailSize(48);
    view.SetViewType(CShellFolderView::vtThumbnails);
    view.SetFolder(shell.BindToSystemPath(folder.string().c_str(), TRUE));
    EXPECT_EQ(Names(), (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "notes.txt"}))
        << "the rows are there before their thumbnails";
    view.WaitForThumbnails();
    EXPECT_FALSE(view.IsMakingThumbnails());
    EXPECT_TRUE(view.HasThumbnail(1));
    EXPECT_TRUE(view.HasThumbnail(2));
    // Two .lin files make two pictures: Load refuses notes.txt before Extract is reached.
    EXPECT_EQ(FakeExtractor::extracted, 2);
    EXPECT_EQ(FakeExtractor::onWindowThread, 0);

    // One file changes and one comes; the change reaches the view through the folder's watch and
    // the new thumbnails through the view's messages.
    std::ofstream(folder / "IR_0002.lin") << "a thermogram taken again, longer than before";
    Touch(folder / "IR_0003.lin");
    shell.Poll();
    // Sleeps for at most 500 * 2 ms, one second in all. If the thumbnails are not ready by then,
    // the expectations below fail instead of the test hanging.
    for (int i = 0; i < 500 && view.IsMakingThumbnails(); ++i)
    {
        afx::PumpPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Handles messages that came in between the last pump and the moment the view reported it was
    // done.
    afx::PumpPending();
    ASSERT_EQ(Names(), (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "IR_0003.lin", "notes.txt"}));
    EXPECT_EQ((std::vector<bool>{view.HasThumbnail(1), view.HasThumbnail(2), view.HasThumbnail(3)}),
              (std::vector<bool>{true, true, true}));
    // Two from the first pass plus IR_0002.lin and IR_0003.lin. Picturing IR_0001.lin again would
    // make it 5.
    EXPECT_EQ(FakeExtractor::extracted, 4) << "the unchanged file is not pictured again";
    CoRevokeClassObject(cookie);
    CoUninitialize();
}

TEST_F(ShellFolderViewTest, FollowsTheFolderAndActsOnTheSelection)
{
    struct HidingView : CShellFolderView
    {
        BOOL IsItemHidden(const CShellItem& item) const override { return item.GetSystemName() == "notes.txt"; }
    };
    HidingView hiding;
    ASSERT_TRUE(hiding.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &host, 13));
    CShellItemPtr survey = shell.BindToSystemPath(folder.string().c_str(), TRUE);
    hiding.SetFolder(survey);
    EXPECT_EQ(hiding.GetItemCount(), 3) << "the filter leaves the note out";

    view.SetFolder(survey);
    CShellItemPtr second = shell.BindToSystemPath((folder / "IR_0002.lin").string().c_str(), TRUE);
    // Selected before the folder changes, so the check below shows that the selection survives the
    // list being updated.
    ASSERT_TRUE(view.SelectItemPtr(second));
    // A file made outside shows up from the event loop alone.
    Touch(folder / "IR_0003.lin");
    afx::PumpPending();
    EXPECT_EQ(Names(), (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "IR_0003.lin", "notes.txt"}));
    ASSERT_EQ(view.GetSelectedItems().size(), 1u);
    EXPECT_EQ(view.GetSelectedItems()[0], second) << "the selection stays";

    // The selection's menu: "copy" puts it on the clipboard, a drop copies into the folder.
    test::ModalScript script;
    script.Add(afx::ModalKind::PopupMenu, {});
    // Takes the script's hook out and keeps it. The hook set next calls it first, so the script
    // still sees its expected popup, and then replaces the answer.
    afx::ModalHook inner = afx::SetModalHook(nullptr);
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            inner(request, answer);
            // Stays 0, no choice, unless the menu has an item with the text "&Copy". The id is
            // looked up by text because the test does not know it beforehand.
            answer.result = 0;
            for (const afx::ModalMenuItem& item : request.menuItems)
                if (item.text == "&Copy")
                    answer.result = item.id;
            return true;
        });
    EXPECT_EQ(view.ShowContextMenu(0, 0), "copy");
    // The lambda captures inner by reference, so it must not remain installed once this test's
    // locals are gone.
    afx::SetModalHook(inner);
    const fs::path other = fs::path(dir.Path()) / "Other";
    fs::create_directories(other);
    CShellFolderView target;
    ASSERT_TRUE(target.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &host, 14));
    target.SetFolder(shell.BindToSystemPath(other.string().c_str(), TRUE));
    // FALSE must leave the source in place: the renaming below still needs IR_0002.lin in its
    // first folder.
    EXPECT_EQ(target.DropItems({second}, FALSE), S_OK);
    EXPECT_TRUE(fs::exists(other / "IR_0002.lin"));

    // Label editing renames the file.
    ASSERT_TRUE(view.EditItemLabel(second));
    afx::PumpPending();
    auto* widget = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(view.GetListCtrl().GetSafeHwnd()));
    ASSERT_NE(widget, nullptr);
    QLineEdit* editor = nullptr;
    // The inline editor is a child of the list's viewport. Only a visible one is taken, since
    // hidden line edits may exist there as well.
    for (QLineEdit* e : widget->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    // With everything selected the typed name replaces the old one instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Roof east.lin");
    QTest::keyClick(editor, Qt::Key_Return);
    afx::PumpPending();
    EXPECT_TRUE(fs::exists(folder / "Roof east.lin"));
    EXPECT_FALSE(fs::exists(folder / "IR_0002.lin"));
}

TEST_F(ShellFolderViewTest, ACustomMessageSinkSeesMessagesFirst)
{
    struct Sink : IShellFolderViewMessageSink
    {
        BOOL OnViewMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override
        {
            // FALSE leaves the message to the view. TRUE ends its handling, and *result becomes
            // what SendMessage returns.
            if (message != WM_USER + 7)
                return FALSE;
            *result = 42;
            return TRUE;
        }
    } sink;
    view.SetMessageSink(&sink);
    EXPECT_EQ(view.SendMessage(WM_USER + 7, 0, 0), 42);
    // The sink is a local while the view belongs to the fixture and outlives it, so it has to be
    // detached before the test ends. The same message then gets the view's own answer, 0.
    view.SetMessageSink(nullptr);
    EXPECT_EQ(view.SendMessage(WM_USER + 7, 0, 0), 0);
}
