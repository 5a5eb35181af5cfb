// The kernel dialog's preview as the program installs it: a thermogram document makes the preview
// find its current image and image chain, and the dialog's timer shows the filtered picture.

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DialogFilterConvolution.h"

#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// Runs once before the first test of the program: the window layer, the application object and the
// test image types are set up here for the windows and documents that the test creates.
class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        afx::detail::EnsureApplication();
        test::RegisterTestTypes();
    }
};
// Registered while static objects are initialised, before main runs the tests. GoogleTest takes
// ownership of the object, so it is not deleted here; the variable exists only to make the call
// happen.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// A 4 x 3 frame of the linear test type with raw values, so it has temperatures to filter.
class RawFrame : public quarnet::testing::TestImage
{
public:
    RawFrame() : TestImage("frame") {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_cameraId = test::kLinearCameraId;
        if (!thermo->AllocRawData())
            return 0;
        // Fills 3 rows of 4 with 2900 to 3010 in steps of 10. Rows are RawDataWidth() apart, which
        // need not be 4, hence the split index: i = 5 is row 1, column 1, and gets 2950.
        for (int i = 0; i < 12; ++i)
            thermo->m_raw[(i / 4) * thermo->RawDataWidth() + i % 4] = static_cast<WORD>(2900 + 10 * i);
        return 1;
    }
};

class ImageDocument : public ThermoDoc
{
public:
    explicit ImageDocument(bool withImage)
    {
        if (!withImage)
            return;
        // The checks are EXPECT and not ASSERT because GoogleTest's ASSERT macros return from the
        // function, which does not compile in a constructor. Without a selected frame the document
        // would have no current image for the preview to find.
        EXPECT_TRUE(GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new RawFrame()), 1));
        EXPECT_EQ(1, SelectFrame(0));
    }
    void UpdateViews(int) override {}
};

// Remembers the first value of every image it filters, and changes it.
class ProbeFilter : public AnaFilter
{
public:
    // Borrows the class info of the convolution filter, as the base class wants one and the probe
    // has none of its own.
    ProbeFilter() : AnaFilter(&AnaFilterConvolution::ClassInfo::Instance()) {}
    CString GetName() const override { return "probe"; }
    void ApplyImage(double* values, double*, int, int, FilterRun&) override
    {
        // Recording comes before the change. If a second rendering got the values left by the
        // first, it would record a number 5 higher, and the comparison in the test would fail.
        seen.push_back(values[0]);
        values[0] += 5;
    }
    std::vector<double> seen;
};
} // namespace

TEST(KernelPreviewInstall, ADocumentWithAnImageGivesThePreviewItsPictureAndChain)
{
    test::ScopedQuarnetRoot root;
    CWinApp app("Korvalis");
    {
        // A document with no image on show offers no preview.
        ImageDocument empty(false);
        // Creating a document is enough to install the factory, even without an image; calling it
        // then gives null. The block ends the empty document's life before the one with an image
        // is made.
        ASSERT_NE(nullptr, GetKernelPreviewSourceFactory()) << "the document installs the preview";
        EXPECT_EQ(nullptr, GetKernelPreviewSourceFactory()());
    }

    ImageDocument document(true);
    CRefcountPtr<AnaFilter> median =
        AnaFilter::ClassInfo::FindByTag("filter_median")->Create(nullptr, nullptr, nullptr);
    document.GetFilterList()->Add(median);
    std::unique_ptr<KernelPreviewSource> source = GetKernelPreviewSourceFactory()();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(CSize(4, 3), source->GetImageSize());
    std::vector<CRefcountPtr<AnaFilter>> filters;
    ASSERT_TRUE(source->GetImageFilters(filters));
    // The chain may hold more filters than the median added here, so the test compares the counts
    // and then the last entry. That one is compared by address: the source hands out the
    // document's filter object itself, not a copy.
    ASSERT_EQ(document.GetFilterList()->GetCount(), static_cast<int>(filters.size()));
    EXPECT_EQ(static_cast<AnaFilter*>(median), static_cast<AnaFilter*>(filters.back())) << "the document's own filter";

    // The dialog's timer renders the picture through the document's chain and the kernel.
    const int count = document.GetFilterList()->GetCount();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 150), nullptr, 0));
    // Every preview starts from the image as loaded, whatever the chain did to it before.
    {
        CRefcountPtr<ProbeFilter> probe(new ProbeFilter());
        AnaFilterList chain;
        chain.Add(probe);
        CClientDC dc(&parent);
        for (int i = 0; i < 2; ++i)
        {
            // Each call returns a bitmap that the caller has to delete, so it is freed in every
            // round.
            HBITMAP bitmap = source->Render(chain, &dc, CSize(20, 10), CRect(5, 2, 9, 5));
            EXPECT_NE(nullptr, bitmap);
            ::DeleteObject(bitmap);
        }
        ASSERT_EQ(2u, probe->seen.size());
        EXPECT_EQ(probe->seen[0], probe->seen[1]);
    }

    test::ModalScript script;
    // The script must be in place before DoModal, which does not return until the dialog closes.
    // The callback runs while the dialog is open, and IDCANCEL then ends it.
    script.Dialog(IDCANCEL,
                  [](CWnd& window)
                  {
                      auto& dialog = static_cast<CDialogFilterConvolution&>(window);
                      ASSERT_TRUE(dialog.HasPreviewSource());
                      EXPECT_EQ(nullptr, dialog.GetPreviewBitmap());
                      // The timer message is sent by hand, so the test need not wait for the
                      // clock. SendMessage returns only after the handler has run, so the bitmap
                      // that was null a line earlier must exist now.
                      dialog.SendMessage(WM_TIMER, CDialogFilterConvolution::kPreviewTimer, 0);
                      HBITMAP bitmap = dialog.GetPreviewBitmap();
                      ASSERT_NE(nullptr, bitmap);
                      BITMAP info{};
                      ::GetObject(bitmap, sizeof info, &info);
                      CRect client;
                      dialog.GetDlgItem(CDialogFilterConvolution::kPreview)->GetClientRect(&client);
                      // The picture is rendered at the size of the preview control, not at the 4 x
                      // 3 of the image.
                      EXPECT_EQ(client.Width(), info.bmWidth);
                      EXPECT_EQ(client.Height(), info.bmHeight);
                  });
    CDialogFilterConvolution dialog(&parent);
    dialog.DoModal();
    parent.DestroyWindow();
    EXPECT_EQ(count, document.GetFilterList()->GetCount()) << "the preview chain leaves the document's chain alone";
}
