#pragma once
// The "Image Composition" dialog: edits the recomposer of the live document's supply while frames
// keep arriving. The "Layout" tab lays out the panels (every change shows at once in the live
// image) and test-runs their update conditions; the "Conditions" tab edits the recomposer's own
// conditions. OK validates and stores both in the current project; Cancel puts back what was
// there. It holds the setup ticket while open, so automation cannot start meanwhile, and it ends
// at once when the document's supply is about to go.

#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "korvalis/automation/ActionConditionsEditor.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MainFrameEventSink.h"
#include "win/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class ImageRecomposer;
class ImageRecomposerLayoutPage;

// The "Conditions" tab: the conditions editor over the recomposer's own set, with a snapshot of the
// set taken when the page is made, for Cancel.
class ImageRecomposerConditionsPage : public ActionConditionsEditor
{
public:
    explicit ImageRecomposerConditionsPage(ImageRecomposer* recomposer);
    ~ImageRecomposerConditionsPage() override;

    // Puts the set back as the snapshot holds it (errors are ignored).
    void RestoreConditions();

private:
    CRefcountPtr<ImageRecomposer> m_recomposer;
    CString m_snapshot;
    bool m_taken = false;
};

class ImageRecomposerSetupDialog : public CClientResizeDlg, public AppMessageSubscriber, public MainFrameEventSink
{
public:
    static constexpr UINT IDD = 407;
    enum : UINT
    {
        kTabs = 711,
    };

    ImageRecomposerSetupDialog(ImageRecomposer* recomposer, CWnd* parent);
    ~ImageRecomposerSetupDialog() override;

    // The tabs: "Layout", and "Conditions" unless the test run is on; the first one selected.
    void SetTabs(bool testRun);
    // Shows the page of the index (nothing for an index past the pages).
    void ShowPage(int index);
    int GetCurrentPage() const { return m_current; }
    ImageRecomposerLayoutPage* GetLayoutPage() const { return m_layoutPage.get(); }
    ImageRecomposerConditionsPage* GetConditionsPage() const { return m_conditionsPage.get(); }

    void OnAppMessage(const AppMessage& message) override;
    void OnMainFrameClosing(CMainFrame* frame, int* allow) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LayOutPage();

    uint64_t m_ticket = 0;
    CRefcountPtr<ImageRecomposer> m_recomposer;
    std::unique_ptr<ImageRecomposerLayoutPage> m_layoutPage;
    std::unique_ptr<ImageRecomposerConditionsPage> m_conditionsPage;
    std::vector<CWnd*> m_pages;
    int m_current = -1;
    bool m_observingFrame = false;
};

// Opens the dialog over the main window for the recomposer that GetActiveImageRecomposer answers
// (nothing when there is none).
void ShowImageRecomposerSetupDialog(CWnd* parent);
} // namespace quarnet
