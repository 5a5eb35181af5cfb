#pragma once
// The program's trend windows (live and file trends) over the trend store's window: a title made of
// a word and a compact summary of the shown sources, a close request carried out by the pane host,
// cursor synchronisation with the other trend windows and the document's frames over the message
// bus, and the export of the shown period as a text table.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ThermoProbeTrendView.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>
#include <vector>

class CCmdUI;
class CDocument;

namespace quarnet
{
class IIStream;
class IOStream;
class ThermoProbeTrendMeWindow;

class ThermoProbeTrendMeWindowEventSink
{
public:
    virtual ~ThermoProbeTrendMeWindowEventSink() = default;
    virtual void OnTitleChanged(ThermoProbeTrendMeWindow* window) = 0;
    virtual void OnClosableChanged(ThermoProbeTrendMeWindow* window) = 0;
    // The user asked to close the window; the observer closes it.
    virtual void OnCloseRequested(ThermoProbeTrendMeWindow* window) = 0;
};

// What a trend window is made from, so that it can be made again with the analysis collection.
class ThermoProbeTrendMeWindowPersist : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CString GetTag() const = 0;
    // One composite value of key/value records.
    virtual void Save(IOStream* stream) const = 0;
    // The records of such a value; unknown keys are skipped.
    virtual void Load(IIStream* stream) = 0;
    // The window with its Windows window; null when that is impossible.
    virtual ThermoProbeTrendMeWindow* CreateTrendWindow(CDocument* document, DWORD exStyle, DWORD style,
                                                        const RECT& rect, CWnd* parent, UINT id) = 0;
};

class ThermoProbeTrendMeWindow : public ThermoProbeTrendWindow, public AppMessageSubscriber, public AppMessageSender
{
public:
    enum : UINT
    {
        kCmdClose = 33629,
        kCmdExport = 33635,
        kCursorTimer = 21,
        kCursorDelayMs = 200,
    };

    ThermoProbeTrendMeWindow();
    ~ThermoProbeTrendMeWindow() override;

    virtual bool CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out);
    virtual CString GetMeasurementSummary() const;
    virtual CString GetTitle() const;
    virtual bool IsClosable() const { return true; }
    virtual void ShowContextMenu() {}

    // Shows a period of a trend with the measurements of the format.
    void ApplyTrend(ThermoProbeTrendPeriod& period, const std::vector<KaloMeasurementValue>& format);
    // Moves the cursor to a time (UTC) unless acquisition runs live or the period slides.
    void MoveCursorTo(double time);
    void AddEventSink(ThermoProbeTrendMeWindowEventSink& sink) { m_sinks.AddSink(sink); }
    void RemoveEventSink(ThermoProbeTrendMeWindowEventSink& sink) { m_sinks.RemoveSink(sink); }
    int IsCursorHeldElsewhere() const { return m_cursorElsewhere; }

    void OnAppMessage(const AppMessage& message) override;
    void OnCursorChanged() override;
    void OnTimer(UINT_PTR id) override;

    // The compact labels of sources ("Spot 1" S1, "Line 12-3" L123, "Area A" AA, "Delta" DD).
    static CString SummaryOf(const std::vector<KaloMeasurementValue>& format);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnCloseCommand();
    afx_msg void OnUpdateCloseCommand(CCmdUI* cmdUI);

public:
    afx_msg void OnExport();

protected:
    void FireTitleChanged();
    void FireClosableChanged();
    EventSourceT<ThermoProbeTrendMeWindowEventSink> m_sinks;

private:
    int m_cursorElsewhere = 0;
    // Lives as long as the window: a queued close request that finds it gone does nothing.
    std::shared_ptr<ThermoProbeTrendMeWindow*> m_alive;
};

// The export dialog (tab-separated text or CSV) and the export of the period.
void ExportTrendPeriod(const ThermoProbeTrendPeriod& period, CWnd* parent);
} // namespace quarnet
