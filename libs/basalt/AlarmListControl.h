#pragma once
// A status list of the automation panel: one row per entry of a data source, the entry's name on
// the left and its value text on the right, coloured by the entry's item state through a styler.
// The data source tells the list when the whole list or one row changed.

#include "afx/Wnd.h"
#include "basalt/ControlStyler.h"
#include "basalt/EventSource.h"
#include "win/String.h"

namespace quarnet
{
class AlarmListControlDataSource;

// The item states a data source gives its rows; the styler takes a row's colours from it.
enum e_AlarmListItemState : int
{
    e_AlarmListItemUndefined = 1, // no value: greyed
    e_AlarmListItemValue = 2,     // a plain value
    e_AlarmListItemTrue = 3,      // a condition that holds, an output that is on
    e_AlarmListItemFalse = 4,     // a condition that does not hold, an output that is off
    e_AlarmListItemSignal = 5,    // an output giving a signal
    e_AlarmListItemAlarm = 6,     // an output in alarm
};

class AlarmListControlDataSourceEventSink
{
public:
    virtual ~AlarmListControlDataSourceEventSink() = default;
    // The rows changed as a whole (count, names or order).
    virtual void OnAlarmListChange(AlarmListControlDataSource&) {}
    // One row's value or state changed.
    virtual void OnAlarmListItemChange(AlarmListControlDataSource&, int /*index*/) {}
};

class AlarmListControlDataSource : public EventSourceT<AlarmListControlDataSourceEventSink>
{
public:
    virtual int GetCount() const = 0;
    // The row's texts and item state; an index past the end leaves the outputs unchanged.
    virtual void GetItem(int index, CString& name, CString& value, int& state) const = 0;

protected:
    void NotifyListChanged() { Fire(&AlarmListControlDataSourceEventSink::OnAlarmListChange, std::ref(*this)); }
    void NotifyItemChanged(int index)
    {
        Fire(&AlarmListControlDataSourceEventSink::OnAlarmListItemChange, std::ref(*this), index);
    }
};

// The colours of one item state.
struct AlarmListItemStyle
{
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
};

class AlarmListControlStyler : public IStylerBase, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The colours of the item state; unknown states are drawn as undefined.
    virtual AlarmListItemStyle GetItemStateStyle(int state) const = 0;
    // The list's own background and the colour of the row names.
    virtual COLORREF GetBackgroundColor() const = 0;
    virtual COLORREF GetNameColor() const = 0;
};

// The colours of live operation: strong colours for the states that need attention.
class AlarmListControlDefaultStyler : public AlarmListControlStyler
{
public:
    AlarmListItemStyle GetItemStateStyle(int state) const override;
    COLORREF GetBackgroundColor() const override;
    COLORREF GetNameColor() const override;
};

// The colours of another styler washed out: the list shows states that are not live.
class AlarmListControlFadeStyler : public AlarmListControlStyler
{
public:
    explicit AlarmListControlFadeStyler(AlarmListControlStyler* base);
    AlarmListItemStyle GetItemStateStyle(int state) const override;
    COLORREF GetBackgroundColor() const override;
    COLORREF GetNameColor() const override;
    // Half the colour, lifted toward a light grey.
    static COLORREF Fade(COLORREF color);

private:
    CRefcountPtr<AlarmListControlStyler> m_base;
};

class AlarmListControl : public CWnd, public AlarmListControlDataSourceEventSink
{
public:
    AlarmListControl();
    ~AlarmListControl() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, UINT id, DWORD style, const RECT& rect);

    // The rows come from the source (not owned; null shows none). The list follows its events.
    void SetDataSource(AlarmListControlDataSource* source);
    AlarmListControlDataSource* GetDataSource() const { return m_source; }
    // The colours (held); null draws with a default styler.
    void SetStyler(AlarmListControlStyler* styler);
    AlarmListControlStyler* GetStyler() const { return m_styler; }

    // The height in pixels that the rows need.
    int GetDrawingHeight() const;
    // Sizes the window to its rows, with half a line of the window's font below them, and at least
    // four lines high; the width stays.
    void FitHeightToRows();
    int GetRowHeight() const;
    // The row's rectangle in client coordinates.
    CRect GetRowRect(int index) const;

    void OnAlarmListChange(AlarmListControlDataSource& source) override;
    void OnAlarmListItemChange(AlarmListControlDataSource& source, int index) override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    AlarmListControlDataSource* m_source = nullptr;
    CRefcountPtr<AlarmListControlStyler> m_styler;
};
} // namespace quarnet
