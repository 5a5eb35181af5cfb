#pragma once
// The "Sequence Statistics" window: one grid row per frame of the image sequence, one column per
// chosen object and value, optionally led by the frame number and time. It follows the document
// (rows with frames, columns with objects, values recomputed when objects or the image change,
// the row of the frame on show selected); a click on a cell shows that frame and activates that
// object. It copies and exports the grid and is stored with the analysis collection.

#include "korvalis/diagrams/EStatsData.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WorkspaceChildWindow.h"

#include <map>
#include <memory>
#include <tuple>
#include <vector>

class CWnd;

namespace quarnet
{
class CEntryGrid;
class CEStatsDataSource;
class CEStatsTextProvider;

class CEStatisticsWindow : public WorkspaceChildWindowImpl<CEStatisticsWindow, MdiChildFrame>
{
public:
    using Base = WorkspaceChildWindowImpl<CEStatisticsWindow, MdiChildFrame>;
    static constexpr const char* kPersistentTag = "enhanced_statistics_window";
    static constexpr int kPlacementKind = 10;
    static constexpr UINT kGridId = 1;
    static constexpr UINT kSelectTimer = 24;
    static constexpr UINT kSelectDelay = 200;
    static constexpr int kColumnWidth = 80;
    static constexpr int kContextPopup = 1;
    enum : UINT
    {
        kCmdCopy = 57634,
        kCmdCopyPicture = 33313,
        kCmdExport = 32910,
        kCmdSelectObjects = 33440,
    };
    // (object index, object type, property id); the frame columns are (-1, 0, "frame_number") and
    // (-1, 0, "frame_time").
    using ColumnKey = std::tuple<int, int, CString>;

    explicit CEStatisticsWindow(ThermoDoc* document);
    ~CEStatisticsWindow() override;

    // Creates the (hidden) child frame of the main window; false when that fails.
    bool CreateFrame(CWnd* parent);
    // The objects dialog; on OK the grid is built from the new choice. Whether the user confirmed.
    bool SelectObjects(CWnd* parent);

    void BuildGrid();
    void InsertFrameRow(int frame);
    void UpdateFrameCells();
    void UpdateColumnHeaders();
    void ClearGrid();
    void RememberColumnWidths();
    void RestoreColumnWidths();
    void SelectFrameRow(int frame);
    void SelectObjectColumn(AnaObject* object);
    void OnObjectRemoving(AnaObject* object);
    void OnObjectChanged(AnaObject* object);
    void UpdateTitle(int row, int column);
    // 2 with the frame columns, else 0.
    int FirstDataColumn() const;

    // The grid's context menu at a screen point (-1, -1: from the keyboard, at the window's centre).
    void ShowContextMenu(POINT at);
    void CopyAsText();
    void CopyAsPicture();
    void Export();

    CEntryGrid& GetGrid() { return *m_grid; }
    const CEStatsData& GetChoice() const { return m_choice; }
    CEStatsDataSource& GetDataSource() { return *m_source; }
    const std::vector<int>& GetLoadedWidths() const { return m_loadedWidths; }
    const std::map<ColumnKey, int>& GetRememberedWidths() const { return m_widths; }
    bool IsRestored() const { return m_restored; }
    void SetRestored(bool restored) { m_restored = restored; }
    // The frame a click asked for, until the timer shows it; -1 for none.
    int GetPendingFrame() const { return m_pendingFrame; }

    void OnAppMessage(const AppMessage& message) override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DefaultPlacement(CREATESTRUCT& cs) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void GetMessageString(UINT id, CString& message) const override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void OnCellActivated(int row, int column, CEStatsTextProvider* provider);
    void OnFramesInserted();
    void OnFramesRemoving();
    void RedrawGrid();
    bool FromDocument(const AppMessage& message) const;
    bool FromSequence(const AppMessage& message) const;
    void ReadColumnWidths(IIStream* stream);
    ColumnKey KeyOf(int column) const;
    CEStatsTextProvider* ProviderOf(int column) const;

    CEStatsData m_choice;
    std::unique_ptr<CEStatsDataSource> m_source;
    std::unique_ptr<CEntryGrid> m_grid;
    std::vector<CRefcountPtr<CEStatsTextProvider>> m_providers;
    std::map<ColumnKey, int> m_widths;
    std::vector<int> m_loadedWidths;
    bool m_reentrant = false;
    int m_pendingFrame = -1;
    bool m_restored = false;
};

// Command "Sequence Statistics": a new window for the document's sequence, shown once the user
// confirmed its objects; nothing is opened when the dialog is cancelled or the window cannot be made.
CEStatisticsWindow* OpenEnhancedStatistics(ThermoDoc* document, CWnd* parent);
} // namespace quarnet
