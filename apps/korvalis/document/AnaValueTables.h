#pragma once
// The value tables of the analysis-objects pane: one row per spot, line or area of the document on
// show and one row per connection between two objects, with the measured values. The tables follow
// the document through the application messages, keep the active object's row selected, make the
// object of a row the user selects active in the document, and copy, copy as a picture and export
// what they show.

#include "basalt/EntryGrid.h"
#include "basalt/TickCounter.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <cstdint>
#include <memory>

class CImageList;

namespace quarnet
{
class AnaObject;
class CThermo;
class ThermoDoc;

// The key of a row: the object of the row and, for a connection row, the object it is connected
// to (none for an object row).
struct AnaRowKey
{
    AnaObject* a = nullptr;
    AnaObject* b = nullptr;
    bool operator==(const AnaRowKey& o) const { return a == o.a && b == o.b; }
};

// The spots table; the lines and areas tables derive from it.
class CAnaSpotsView : public CEntryGrid, public AppMessageSubscriber
{
public:
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdCopyPicture = 33313;
    static constexpr UINT kCmdExport = 32910;
    // The grid's context menu: popup 12 of the program's context menus.
    static constexpr int kContextPopup = 12;
    // Picture changes refresh every value at most this often; a change that comes sooner is
    // caught up by a timer when the interval is over, so the table never keeps an older frame.
    static constexpr int64_t kRefreshIntervalMs = 100;
    static constexpr UINT_PTR kRefreshTimer = 0x5A17;
    // Spots numbered from here on were placed by hot and cold spot seeking; they come last.
    static constexpr int kFirstSoughtIndex = 0x3FFFFFFF;
    // Row images of the program's row bitmap.
    enum : int
    {
        kImageSpot = 0,
        kImageSoughtSpot = 1,
        kImageConnection = 2,
        kImageLine = 3,
        kImageArea = 4
    };

    CAnaSpotsView();
    ~CAnaSpotsView() override;

    // A child list control of the parent (the pane's tab control).
    BOOL CreateTable(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    ThermoDoc* GetDocument() const { return m_document; }
    // The key of a row; null for no such row.
    const AnaRowKey* GetRowKey(int row) const;
    // The row of the key; -1 when the table has none.
    int FindKeyRow(const AnaRowKey& key) const;
    // Every object row of the accepted objects of the document with their connection rows (after
    // the rows there are, which it leaves).
    void Fill();
    // Recomputes every cell of every row.
    void FullRefresh();
    // Runs a refresh that a picture change left waiting for the interval, so that what the table
    // shows (or what is printed of it) is the frame on show.
    void FlushPendingRefresh();
    // How many full refreshes ran (tests).
    int GetFullRefreshCount() const { return m_fullRefreshes; }

    // --- what the three tables do differently ---
    virtual bool AcceptsObject(const AnaObject* object) const;
    // Titles the existing columns and inserts the missing ones; then the columns stretch between
    // their initial width and twice that.
    virtual void CreateColumns();
    virtual int GetDefinedColumnCount() const;
    virtual CString GetCellText(const AnaRowKey& key, int column);
    virtual int GetRowImage(const AnaRowKey& key) const;
    // Object rows first; spots by index, the sought spots after the others; connection rows by the
    // object and then the object it is connected to.
    virtual bool RowLess(const AnaRowKey& left, const AnaRowKey& right) const;
    // The titles carry the thermogram's value name and unit, which change with the image.
    virtual void UpdateColumnTitles();
    using CEntryGrid::GetColumnTitle;
    virtual void GetColumnTitle(const CThermo* thermo, int column, CString& text) const;

    void OnAppMessage(const AppMessage& message) override;
    // The grid's commands are always on offer.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The initial width of a defined column.
    virtual int GetColumnWidthAt(int column) const;
    // The thermogram of the document, null without one.
    CThermo* GetThermo() const;
    // A value with its unit; a missing value shows as missing, not as a number.
    static CString ValueWithUnit(const CThermo* thermo, double value);
    // The difference of two values without unit, or the missing value with its unit when one of
    // them is missing.
    static CString Difference(const CThermo* thermo, double a, double b);
    // The object's emissivity and ambient temperature (the image's when no correction applies).
    static void GetEmissivityAndAmbient(const AnaObject* object, double& emissivity, double& ambient);
    CString EmissivityText(const AnaRowKey& key) const;
    CString AmbientText(const AnaRowKey& key) const;

private:
    void InsertRowOf(const AnaRowKey& key);
    void DeleteRowAt(int row);
    void DeleteRowsOf(AnaObject* object);
    void DeleteAllRows();
    void UpdateRowsOf(AnaObject* object);
    void UpdateRow(int row);
    void SelectObjectRow(AnaObject* object);
    // The row becomes the one selected row, without touching the document's selection.
    void SelectRowAlone(int row);
    // The row the user selected: its object becomes the document's only selected, active object.
    void OnRowFocused(int row);
    // The first row that is not less than the key.
    int LowerBound(const AnaRowKey& key) const;
    void OnCreate();

    ThermoDoc* m_document = nullptr;
    std::unique_ptr<CImageList> m_images;
    bool m_updating = false;
    AnaObject* m_pending = nullptr;
    CTickCounter m_refreshClock;
    bool m_refreshPending = false;
    int m_fullRefreshes = 0;
};

class CAnaLinesView : public CAnaSpotsView
{
public:
    bool AcceptsObject(const AnaObject* object) const override;
    int GetDefinedColumnCount() const override;
    CString GetCellText(const AnaRowKey& key, int column) override;
    int GetRowImage(const AnaRowKey& key) const override;
    bool RowLess(const AnaRowKey& left, const AnaRowKey& right) const override;
    using CEntryGrid::GetColumnTitle;
    void GetColumnTitle(const CThermo* thermo, int column, CString& text) const override;
    // Minimum, maximum and average of the object.
    virtual void GetMinMaxAvg(AnaObject* object, double& minimum, double& maximum, double& average);

protected:
    int GetColumnWidthAt(int column) const override;
};

class CAnaAreasView : public CAnaLinesView
{
public:
    bool AcceptsObject(const AnaObject* object) const override;
    int GetDefinedColumnCount() const override;
    CString GetCellText(const AnaRowKey& key, int column) override;
    int GetRowImage(const AnaRowKey& key) const override;
    void UpdateColumnTitles() override;
    using CEntryGrid::GetColumnTitle;
    void GetColumnTitle(const CThermo* thermo, int column, CString& text) const override;
    void OnAppMessage(const AppMessage& message) override;

    // The area of the object in its owner's length unit (counted pixels times one pixel's area).
    static double AreaOf(AnaObject* object);

protected:
    int GetColumnWidthAt(int column) const override;

private:
    void UpdateAreaTitle();
};
} // namespace quarnet
