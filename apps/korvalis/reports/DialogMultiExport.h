#pragma once
// The picture export page of the tools panel: a checked list of what can be copied (the infrared
// image, the image information and statistics tables, the open diagram and preview windows), and
// Copy, which pastes each checked picture into the word processor's scratch document and then cuts
// them all, leaving them together on the clipboard, ready to be pasted into a report.

#include "basalt/CheckListBoxNF.h"
#include "korvalis/reports/WordConnection.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/FrontDialog.h"

#include <vector>

namespace quarnet
{
// One entry of the list: what it copies.
struct MultiExportItem
{
    enum : int
    {
        kInfrared = 0,
        kPreviewWindow = 1,
        kDiagramWindow = 2,
        kImageInfo = 3,
        kPointsStatistics = 4,
        kLinesStatistics = 5,
        kAreasStatistics = 6,
    };
    int kind = 0;
    // The document (kind 0), the window (1, 2) or the grid (3 to 6).
    void* object = nullptr;

    bool operator==(const MultiExportItem& other) const { return kind == other.kind && object == other.object; }
};

class CDialogMultiExport : public CFrontDialog<CDialog>, public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 299;
    static constexpr UINT kList = 355;
    static constexpr UINT kCopy = 353;
    static constexpr UINT_PTR kRefreshTimer = 103;
    static constexpr UINT kRefreshDelayMs = 200;

    CDialogMultiExport();
    ~CDialogMultiExport() override;

    using CDialog::Create;
    // The hidden page inside parent.
    BOOL Create(CWnd* parent);

    // What can be copied now, in the order of gathering.
    std::vector<MultiExportItem> CollectMultiExportItems() const;
    // Entries of items gone are removed, those still there renamed (keeping their check), new ones
    // added checked.
    void RefreshMultiExportList();
    // Copies the checked entries through the word processor.
    void CopyChecked();
    // The text of an item's entry.
    CString ItemText(const MultiExportItem& item) const;

    CCheckListBoxNF& GetList() { return m_list; }
    const MultiExportItem* GetItem(int index) const;

    void OnAppMessage(const AppMessage& message) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnCopy();
    DECLARE_MESSAGE_MAP()

private:
    void StartRefreshTimer();
    void FreeItems();
    // Copies one item to the clipboard; false when it could not.
    bool CopyItemToClipboard(const MultiExportItem& item, bool metafile);

    CCheckListBoxNF m_list;
};
} // namespace quarnet
