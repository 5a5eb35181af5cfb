#pragma once
// A list-view grid of cells: each row carries a property id (its item data text) and each cell an
// IEntryItem that gives its text. Text cells only show text; edit cells may be read-only; custom
// cells carry a button that asks the grid's owner to act (OnPropertyAction). A cell keeps its text
// until replaced, and a replaced cell is repainted alone (InvalidateCell).

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{
class CEntryGrid;

class IEntryItem
{
public:
    enum Kind
    {
        kText = 0,
        kEdit = 1,
        kCustom = 2,
    };
    virtual ~IEntryItem() = default;
    virtual Kind GetKind() const = 0;
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& text) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsReadOnly() const = 0;
};

// The common body of the three cell kinds.
class CEntryItemBase : public IEntryItem
{
public:
    explicit CEntryItemBase(const CString& text = CString()) : m_text(text) {}
    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override { m_text = text; }
    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsReadOnly() const override { return true; }

private:
    CString m_text;
    bool m_enabled = true;
};

class CEntryItemText : public CEntryItemBase
{
public:
    // Gives the text of a cell from its row when the grid shows the cell, so that a large table
    // computes only what is seen.
    class IDataProvider : public virtual IRefCounterT<CRefCountMultiThreadModel>
    {
    public:
        virtual CString GetText(int row) = 0;
    };

    using CEntryItemBase::CEntryItemBase;
    // A cell of fixed text, or one whose text the provider gives (held by reference). The flags and
    // the style are the cell's drawing options; text cells are drawn alike whatever they say.
    static std::unique_ptr<CEntryItemText> Create(const CString& text, int flags, int style);
    static std::unique_ptr<CEntryItemText> Create(IDataProvider* provider, int flags, int style);
    Kind GetKind() const override { return kText; }
    IDataProvider* GetProvider() const { return m_provider; }

private:
    CRefcountPtr<IDataProvider> m_provider;
};

class CEntryItemEdit : public CEntryItemBase
{
public:
    explicit CEntryItemEdit(const CString& text = CString(), bool readOnly = false)
        : CEntryItemBase(text), m_readOnly(readOnly)
    {
    }
    Kind GetKind() const override { return kEdit; }
    bool IsReadOnly() const override { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    bool m_readOnly;
};

class CEntryItemCustom : public CEntryItemBase
{
public:
    using CEntryItemBase::CEntryItemBase;
    Kind GetKind() const override { return kCustom; }
};

// What the grid tells its parent (WM_NOTIFY with the grid's id) after the user typed a cell's
// new text: first that the text was committed, then that the value changed. The parent may
// replace the cell's text while it hears the first.
struct NMENTRYGRID
{
    NMHDR hdr;
    int row;
    int column;
};

// What the grid tells its parent when the user activates a cell (a click): the cell and its item
// (null for a cell without one).
struct NMENTRYGRIDCELL
{
    NMHDR hdr;
    int row;
    int column;
    IEntryItem* item;
};

class CEntryGrid : public CListCtrl
{
public:
    static constexpr UINT kNotifyCellCommitted = 0x4E01;
    static constexpr UINT kNotifyValueChanged = 0x4E02;
    // Posted to itself: open the editor on the cell (row, column).
    static constexpr UINT kEditCellMessage = 0x8000 + 0x4E01;
    // A cell was activated (NMENTRYGRIDCELL).
    static constexpr UINT kNotifyCellActivated = 0xF43A;

    // Extended grid style bit: rows are drawn as a property grid with lines between cells.
    static constexpr DWORD kGridStyleLines = 2;

    CEntryGrid();
    ~CEntryGrid() override;

    // A report-style child list control.
    BOOL CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Inserts a column, or retitles an existing one.
    int InsertGridColumn(int column, const CString& title, int width);
    CString GetColumnTitle(int column) const;
    // Relative widths: the columns share the client width in these proportions, now and whenever
    // the grid is resized.
    void StretchColumns(const std::vector<int>& relativeWidths);
    // Bounds: each column may stretch between its minimum and maximum width; the slack of the
    // client width is shared out in proportion to the columns' minimums.
    void StretchColumns(const std::vector<std::pair<int, int>>& bounds);
    void StretchColumns(); // applies the rule set last

    // A row whose column 0 shows `caption` and whose item data is the property id.
    int InsertRow(int row, const CString& propertyId, const CString& caption);
    // The same row with the image of the grid's small image list beside its caption.
    int InsertRow(int row, const CString& propertyId, const CString& caption, int image);
    // Removes the row with its cells; FALSE when there is no such row.
    BOOL DeleteRow(int row);
    CString GetPropertyId(int row) const;
    // The row of a property id, -1 when absent.
    int FindRow(const CString& propertyId) const;

    // The grid takes the cell; column 0 has no cell items (its text is the caption).
    IEntryItem* SetEntryItem(int row, int column, std::unique_ptr<IEntryItem> item);
    IEntryItem* GetEntryItem(int row, int column) const;
    // Replaces a cell's text when it differs; answers whether it changed (and was invalidated).
    bool SetEntryText(int row, int column, const CString& text);
    // Shows the cell's text again and repaints that cell only.
    void InvalidateCell(int row, int column);
    // How many cells were invalidated since the last call (tests and benchmarks).
    int TakeInvalidatedCellCount();
    void SelectCell(int row, int column);
    // Removes every row and cell.
    void DeleteAllEntries();

    // Tables of values: a row whose cells fill every column, column 0 included (a missing cell
    // leaves its column empty). Cells with a data provider are asked for their text when shown.
    int InsertCellRow(int row, std::vector<std::unique_ptr<IEntryItem>> cells);
    // The text the cell shows: its provider's for the row, else the cell's or the list's own.
    CString GetCellText(int row, int column) const;
    // Removes a column with its cells and colour.
    BOOL DeleteGridColumn(int column);
    // Removes every column and row.
    void DeleteAllColumns();
    // The background of a column's cells; CLR_DEFAULT for the grid's own.
    void SetColumnColor(int column, COLORREF color);
    COLORREF GetColumnColor(int column) const;
    // The current cell: its row is selected and focused; -1 when there is none.
    void SetCurrentCell(int row, int column);
    int GetCurrentRow() const;
    int GetCurrentColumn() const;
    // The first row in view and the number of rows that fit the view.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // Every cell is shown again (providers are asked anew as the grid paints).
    void RedrawGrid();

    // The size the list view needs for `rows` rows (LVM_APPROXIMATEVIEWRECT).
    CSize ApproximateViewRect(int rows) const;

    // A user edit of a cell is about to apply: nonzero refuses it.
    virtual LRESULT OnPropertyChanging(int row, IEntryItem* item);
    // A custom cell's button was pressed (or the cell double-clicked).
    virtual void OnPropertyAction(int row, IEntryItem* item);
    // Runs the action of a custom cell as a click on its button does (keyboard and tests).
    void ActivateCell(int row, int column);
    // Opens the in-place editor on an enabled edit cell that is not read-only (as a double click
    // does); false for any other cell.
    bool EditCell(int row, int column);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // A click on a custom cell, or a double click on any enabled one, runs its action.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet
