// OLE server documents over structured storages, their items, and the OLE application state; and a
// window printing straight to a printer context after the print dialog.
#include "afx/Ole.h"
#include "afx/Archive.h"
#include "afx/OleServerDoc.h"
#include "afx/OleServerItem.h"
#include "afx/PaintDC.h"
#include "afx/PrintDialog.h"
#include "afx/ScrollView.h"
#include "afx/WinApp.h"
#include "com/Storage.h"
#include "win/Exception.h"

#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
class SketchDoc;

class SketchItem : public COleServerItem
{
public:
    explicit SketchItem(COleServerDoc* doc) : COleServerItem(doc, TRUE) {}
    BOOL OnDraw(CDC*, CSize& size) override
    {
        size = CSize(100, 50);
        return TRUE;
    }
};

class SketchDoc : public COleServerDoc
{
public:
    CString m_data;
    int* m_deleted = nullptr;
    ~SketchDoc() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    COleServerItem* OnGetEmbeddedItem() override { return new SketchItem(this); }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_data;
        else
            ar >> m_data;
    }
    void DeleteContents() override { m_data.Empty(); }
};

IStorage* MemoryStorage()
{
    ILockBytes* bytes = nullptr;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)))
        return nullptr;
    IStorage* storage = nullptr;
    StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    bytes->Release();
    return storage;
}

TEST(OleServerDoc, AnEmbeddedDocumentSavesIntoAndLoadsFromItsStorage)
{
    IStorage* storage = MemoryStorage();
    ASSERT_NE(storage, nullptr);
    int deleted = 0;
    {
        auto* doc = new SketchDoc;
        doc->m_deleted = &deleted;
        doc->OnNewEmbedding(storage);
        EXPECT_TRUE(doc->IsEmbedded());
        EXPECT_FALSE(doc->IsModified());
        COleServerItem* item = doc->GetEmbeddedItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(doc->GetEmbeddedItem(), item);
        EXPECT_FALSE(item->IsLinkedItem());

        doc->m_data = "embedded picture";
        doc->SetModifiedFlag();
        // Saving an embedded document (no path) writes into the container's storage and tells the items.
        EXPECT_TRUE(doc->OnUpdateDocument());
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(item->GetChangeCount(), 1);
        doc->UpdateAllItems(item); // the sender is not told of its own change
        EXPECT_EQ(item->GetChangeCount(), 1);

        // The container closes the object: the document goes, and its item with it.
        doc->OnClose(OLECLOSE_SAVEIFDIRTY);
        EXPECT_EQ(deleted, 1);
    }
    {
        auto* doc = new SketchDoc;
        doc->OnOpenEmbedding(storage);
        EXPECT_STREQ(doc->m_data.GetString(), "embedded picture");
        // The same through a storage handed over for a transfer, as automation does.
        IStorage* other = MemoryStorage();
        doc->m_data = "transferred";
        doc->OnSaveEmbedding(other);
        EXPECT_EQ(doc->m_lpRootStg, storage); // the document keeps its own storage
        doc->m_data.Empty();
        IStorage* own = doc->m_lpRootStg;
        own->AddRef();
        doc->m_lpRootStg = other; // what TransferStorage does: load from the given storage
        other->AddRef();
        doc->LoadFromStorage();
        EXPECT_STREQ(doc->m_data.GetString(), "transferred");
        other->Release();
        doc->m_lpRootStg = own;
        own->Release();
        other->Release();
        // The last client reference closes and deletes the document.
        doc->InternalRelease();
    }
    storage->Release();
}

TEST(OleServerDoc, ADocumentWithoutItsStreamIsRefusedWithAnError)
{
    IStorage* empty = MemoryStorage();
    auto* doc = new SketchDoc;
    bool thrown = false;
    try
    {
        doc->OnOpenEmbedding(empty);
    }
    catch (CException* e)
    {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(doc->IsModified()); // nothing was loaded
    delete doc;
    empty->Release();
}

TEST(OleApplication, UserControlAndTheApplicationLock)
{
    CWinApp app("OleTest");
    EXPECT_TRUE(AfxOleInit());
    const BOOL before = AfxOleGetUserCtrl();
    AfxOleSetUserCtrl(FALSE);
    EXPECT_FALSE(AfxOleGetUserCtrl());
    AfxOleLockApp();
    AfxOleLockApp();
    EXPECT_FALSE(AfxOleCanExitApp());
    AfxOleUnlockApp();
    AfxOleUnlockApp();
    EXPECT_TRUE(AfxOleCanExitApp());
    AfxOleUnlockApp(); // one too many does not go negative
    EXPECT_EQ(AfxOleLockCount(), 0);
    AfxOleSetUserCtrl(before);
    AfxOleGetMessageFilter()->EnableNotRespondingDialog(FALSE);
    EXPECT_FALSE(AfxOleGetMessageFilter()->m_bEnableNotResponding);
    AfxOleTerm();
}

// ---- a window that prints straight to a printer context

TEST(DirectPrinting, APrintDialogThenStartDocToEndDocGivesAOnePagePdf)
{
    quarnet::test::ScopedQuarnetRoot root;
    quarnet::test::TempDir dir;
    CWinApp app("DirectPrint");
    const std::string pdf = dir.File("diagram.pdf");
    quarnet::test::ModalScript script;
    script.PrintDialog(IDOK, pdf.c_str());

    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION);
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&dlg.m_pd));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    CDC dc;
    ASSERT_TRUE(dc.Attach(dlg.GetPrinterDC()));
    EXPECT_STREQ(dlg.GetDeviceName().GetString(), "PDF");
    EXPECT_STREQ(dlg.GetPortName().GetString(), pdf.c_str());

    const int dpi = dc.GetDeviceCaps(LOGPIXELSX);
    const int m = dpi / 2;
    DOCINFO info;
    info.lpszDocName = "Profile";
    ASSERT_GT(dc.StartDoc(&info), 0);
    ASSERT_GT(dc.StartPage(), 0);
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    const int width = dc.GetDeviceCaps(HORZRES);
    for (int y = m; y < m + 200; y += 4)
    {
        dc.MoveTo(m * 3 / 2, y);
        dc.LineTo(width - m, y);
    }
    dc.SelectObject(old);
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    const std::string cmd = "pdfinfo '" + pdf + "' | grep -q '^Pages: *1$'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The file of this job is not the printer's: the next job without a dialog goes elsewhere.
    EXPECT_TRUE(quarnet::afx::SettingsFromBlocks(app.m_hDevMode, app.m_hDevNames).output.empty());
}

// ---- scroll view

class Canvas : public CScrollView
{
public:
    void OnDraw(CDC*) override {}
};

TEST(ScrollView, ScrollsWithinItsTotalSizeAndOffsetsDrawingOnTheScreenOnly)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0));
    auto* view = new Canvas;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, &host, 1));
    view->SetScrollSizes(MM_TEXT, CSize(1000, 500));
    view->ScrollToPosition(POINT{5000, 120});
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(view->GetScrollPosition(), CPoint(1000 - client.Width(), 120));
    EXPECT_FALSE(view->OnScrollBy(CSize(50, 0))); // already at the right end
    view->SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(view->GetScrollPosition().y, 50); // a tenth of the total by default

    CClientDC screen(view);
    view->OnPrepareDC(&screen);
    EXPECT_EQ(screen.GetViewportOrg(), CPoint(-(1000 - client.Width()), -50));
    // A printer context is never moved by the scroll position.
    CDC printer;
    printer.Attach(::CreateCompatibleDC(nullptr));
    printer.m_bPrinting = TRUE;
    view->OnPrepareDC(&printer);
    EXPECT_EQ(printer.GetViewportOrg(), CPoint(0, 0));
    host.DestroyWindow();
}
} // namespace
