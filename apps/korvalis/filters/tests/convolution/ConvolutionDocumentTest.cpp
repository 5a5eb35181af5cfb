// The kernel dialog's preview as the program installs it: a thermogram document makes the preview
// find its current image and image chain, and the dialog's timer shows the filtered picture.

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DialogFilterConvolution.h"

#include "afx/Messages.h"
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
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

class ImageDocument : public ThermoDoc
{
public:
    explicit ImageDocument(bool withImage)
    {
        if (!withImage)
            return;
        EXPECT_TRUE(GetImageSequence()->AppendFrame(quarnet::testing::TestImage::Make("frame"), 1));
        EXPECT_EQ(1, SelectFrame(0));
    }
    void UpdateViews(int) override {}
};
} // namespace

TEST(KernelPreviewInstall, ADocumentWithAnImageGivesThePreviewItsPictureAndChain)
{
    test::ScopedQuarnetRoot root;
    CWinApp app("Korvalis");
    {
        // A document with no image on show offers no preview.
        ImageDocument empty(false);
        ASSERT_NE(nullptr, GetKernelPreviewSourceFactory()) << "the document installs the preview";
        EXPECT_EQ(nullptr, GetKernelPreviewSourceFactory()());
    }

    ImageDocument document(true);
    CRefcountPtr<AnaFilter> median = AnaFilter::ClassInfo::FindByTag("filter_median")->Create(nullptr, nullptr, nullptr);
    document.GetFilterList()->Add(median);
    std::unique_ptr<KernelPreviewSource> source = GetKernelPreviewSourceFactory()();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(CSize(4, 3), source->GetImageSize());
    std::vector<CRefcountPtr<AnaFilter>> filters;
    ASSERT_TRUE(source->GetImageFilters(filters));
    ASSERT_EQ(document.GetFilterList()->GetCount(), static_cast<int>(filters.size()));
    EXPECT_EQ(static_cast<AnaFilter*>(median), static_cast<AnaFilter*>(filters.back())) << "the document's own filter";

    // The dialog's timer renders the picture through the document's chain and the kernel.
    const int count = document.GetFilterList()->GetCount();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 150), nullptr, 0));
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& window)
                  {
                      auto& dialog = static_cast<CDialogFilterConvolution&>(window);
                      ASSERT_TRUE(dialog.HasPreviewSource());
                      EXPECT_EQ(nullptr, dialog.GetPreviewBitmap());
                      dialog.SendMessage(WM_TIMER, CDialogFilterConvolution::kPreviewTimer, 0);
                      HBITMAP bitmap = dialog.GetPreviewBitmap();
                      ASSERT_NE(nullptr, bitmap);
                      BITMAP info{};
                      ::GetObject(bitmap, sizeof info, &info);
                      CRect client;
                      dialog.GetDlgItem(CDialogFilterConvolution::kPreview)->GetClientRect(&client);
                      EXPECT_EQ(client.Width(), info.bmWidth);
                      EXPECT_EQ(client.Height(), info.bmHeight);
                  });
    CDialogFilterConvolution dialog(&parent);
    dialog.DoModal();
    parent.DestroyWindow();
    EXPECT_EQ(count, document.GetFilterList()->GetCount()) << "the preview chain leaves the document's chain alone";
}
