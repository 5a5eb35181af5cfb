/*
 * Gives the Windows common controls a Qt body: sliders, progress bars, tabs, rich edits, date
 * pickers, tooltips and image lists. Static initialization registers a creator function for each
 * window class; a wrapper's Create then goes through CWnd, and the creator builds the Qt widget
 * and connects its signals. From there user actions travel from Qt signal to parent window as
 * Windows messages, while calls by the program go from wrapper to widget, looked up by window
 * handle at call time. State that Qt has no place for sits in small data structs reached through
 * DataOf. Image lists are no windows: their pixels live in a mutex-guarded map keyed by handle.
 */
#include "afx/CommonControls.h"

#include "afx/CommonControlsImpl.h"
#include "afx/RichEditFormat.h"
#include "afx/Resource.h"
#include "gdi/ScreenSurface.h"

#include <QtCore/QDateTime>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

using namespace quarnet::afx::detail;
using namespace quarnet::afx::controls;

namespace
{
// ---- trackbar: user moves arrive as WM_HSCROLL / WM_VSCROLL, as Windows sends them.
QWidget* CreateTrackbar(WindowRecord& rec, QWidget* parent)
{
    // The handlers below keep the handle, not the record, and look the record up at each signal.
    // Once the record is gone or has no parent, the signal is dropped.
    const HWND h = rec.hwnd;
    auto* s = new QSlider((rec.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    s->setRange(0, 100);
    s->setTickPosition((rec.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    auto scroll = [h](int code, int pos)
    {
        WindowRecord* r = Lookup(h);
        if (!r || !r->parent)
            return;
        const UINT msg = (r->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // The high word of WPARAM has room for 16 bits of the position only. A parent that needs
        // the full value asks GetPos, which reads the widget itself.
        SendMessage(r->parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
    };
    // sliderMoved comes only while the user drags, so positions set by the program never reach the
    // parent as TB_THUMBTRACK.
    QObject::connect(s, &QSlider::sliderMoved, s, [scroll](int pos) { scroll(TB_THUMBTRACK, pos); });
    QObject::connect(s, &QSlider::actionTriggered, s,
                     [scroll, s](int action)
                     {
                         // Qt raises actionTriggered before it commits the new value. A drag
                         // raises an action as well, which ends in the default branch, since
                         // sliderMoved already reports it.
                         switch (action)
                         {
                         case QAbstractSlider::SliderSingleStepAdd:
                             scroll(TB_LINEDOWN, 0);
                             break;
                         case QAbstractSlider::SliderSingleStepSub:
                             scroll(TB_LINEUP, 0);
                             break;
                         case QAbstractSlider::SliderPageStepAdd:
                             scroll(TB_PAGEDOWN, 0);
                             break;
                         case QAbstractSlider::SliderPageStepSub:
                             scroll(TB_PAGEUP, 0);
                             break;
                         default:
                             return;
                         }
                         (void)s;
                     });
    // The end of a drag sends two messages in this order: the final position first, then
    // TB_ENDTRACK with position 0.
    QObject::connect(s, &QSlider::sliderReleased, s,
                     [scroll, s]
                     {
                         scroll(TB_THUMBPOSITION, s->value());
                         scroll(TB_ENDTRACK, 0);
                     });
    return s;
}

// ---- progress, tab, rich edit, date-time
QWidget* CreateProgress(WindowRecord& rec, QWidget* parent)
{
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    if (rec.style & PBS_VERTICAL)
        p->setOrientation(Qt::Vertical);
    return p;
}

// Kept beside the widget because QProgressBar has no step of its own. SetStep changes it and
// StepIt uses it.
struct ProgressData
{
    int step = 10;
};

QWidget* CreateTab(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTabBar(parent);
    t->setShape((rec.style & TCS_BOTTOM) ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    // Without this Qt may stretch the tabs over the whole width of the bar.
    t->setExpanding(false);
    // The parent may refuse a change on TCN_SELCHANGING; then the old tab comes back.
    auto previous = std::make_shared<int>(-1);
    // Qt signals after the tab has changed, while Windows asks beforehand. So the handler sends
    // TCN_SELCHANGING late and, on a non-zero answer, moves the bar back. With tab 1 current and
    // tab 3 clicked, a refusal puts tab 1 back and no TCN_SELCHANGE follows. While previous is -1
    // there is no old tab to return to, and the question is not asked.
    QObject::connect(t, &QTabBar::currentChanged, t,
                     [h, t, previous](int now)
                     {
                         NMHDR hdr{};
                         hdr.code = TCN_SELCHANGING;
                         if (*previous >= 0 && NotifyParent(h, hdr) != 0)
                         {
                             // Going back is itself a change of tab; with signals let through it
                             // would enter this handler again and question the parent a second
                             // time.
                             Quiet q(t);
                             t->setCurrentIndex(*previous);
                             return;
                         }
                         *previous = now;
                         // The parent may have destroyed the control while it handled the first
                         // notification.
                         if (!IsWindow(h))
                             return;
                         hdr.code = TCN_SELCHANGE;
                         NotifyParent(h, hdr);
                     });
    // Changes made under Quiet, such as SetCurSel, do not pass through the handler above and leave
    // previous stale. Qt emits tabBarClicked before it switches tabs, so the current index is
    // still the old tab here.
    QObject::connect(t, &QTabBar::tabBarClicked, t, [previous, t](int) { *previous = t->currentIndex(); });
    return t;
}

// The mask starts at 0, so a new control sends no EN_CHANGE until SetEventMask turns ENM_CHANGE
// on.
struct RichEditData
{
    DWORD eventMask = 0;
};

QWidget* CreateRichEdit(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* e = new QTextEdit(parent);
    e->setAcceptRichText(false);
    // The first text goes in before textChanged is connected, so creation neither rewrites the
    // record nor notifies the parent.
    e->setPlainText(Q(rec.text));
    e->setReadOnly(rec.style & ES_READONLY);
    QObject::connect(e, &QTextEdit::textChanged, e,
                     [h]
                     {
                         WindowRecord* r = Lookup(h);
                         auto* te = r ? qobject_cast<QTextEdit*>(r->widget) : nullptr;
                         if (!te)
                             return;
                         // The record's text follows each edit, whatever the event mask says. It
                         // is updated before EN_CHANGE goes out, so a parent that reads it in its
                         // handler finds the new text.
                         r->text = C(te->toPlainText());
                         // A rich edit tells of changes only when asked to (ENM_CHANGE).
                         if (const RichEditData* d = DataOf<RichEditData>(h); d && (d->eventMask & ENM_CHANGE))
                             NotifyCommand(h, EN_CHANGE);
                     });
    return e;
}

// The colour of a CHARFORMAT (CFM_COLOR): set on the selection and on what is inserted at the caret
// afterwards, or read from the selection's first character.
bool RichEditCharFormat(QTextEdit* e, UINT msg, CHARFORMAT* cf, LRESULT* result)
{
    if (!cf)
        return false;
    if (msg == EM_SETCHARFORMAT)
    {
        // Colour is the one attribute handled. A format without CFM_COLOR returns false and leaves
        // *result unwritten; other mask bits that come with CFM_COLOR have no effect.
        if (!(cf->dwMask & CFM_COLOR))
            return false;
        QTextCharFormat format;
        if (cf->dwEffects & CFE_AUTOCOLOR)
            format.setForeground(e->palette().color(QPalette::Text));
        else
            format.setForeground(
                QColor(GetRValue(cf->crTextColor), GetGValue(cf->crTextColor), GetBValue(cf->crTextColor)));
        QTextCursor c = e->textCursor();
        // The merge changes the foreground alone, so other attributes of the selected characters
        // stay as they are.
        c.mergeCharFormat(format);
        e->setTextCursor(c);
        // The cursor's merge colours existing text; this second merge sets the editor's current
        // format, which is what newly typed characters take on.
        e->mergeCurrentCharFormat(format);
        *result = TRUE;
        return true;
    }
    QTextCursor c = e->textCursor();
    // Qt's charFormat describes the character before the cursor. For a selection from 4 to 9 the
    // cursor goes to 5, which gives the format of character 4, the first one selected.
    if (c.hasSelection())
        c.setPosition(c.selectionStart() + 1);
    const QColor color = c.charFormat().foreground().color();
    // The answer carries the colour alone, and dwMask tells the caller that no other field was
    // filled in.
    cf->dwMask = CFM_COLOR;
    cf->dwEffects = 0;
    cf->crTextColor = RGB(color.red(), color.green(), color.blue());
    *result = CFM_COLOR;
    return true;
}

// Handles the messages that need the Qt editor. It returns true only after writing *result; false
// means the message was not dealt with here.
bool RichEditProc(WindowRecord& rec, UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* e = qobject_cast<QTextEdit*>(rec.widget);
    if (e && (msg == EM_SETCHARFORMAT || msg == EM_GETCHARFORMAT))
        return RichEditCharFormat(e, msg, reinterpret_cast<CHARFORMAT*>(lParam), result);
    if (!e || msg != WM_SETTEXT)
        return false;
    // A null lParam empties the control. setPlainText then fires textChanged, so a WM_SETTEXT can
    // also lead to EN_CHANGE when the mask asks for it.
    rec.text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
    e->setPlainText(Q(rec.text));
    *result = TRUE;
    return true;
}

// Guards each conversion of a caller's time to Qt. QDate::isValid knows the month lengths, so 30
// February is refused, and so is a zeroed struct, whose month is 0. wDayOfWeek is not looked at,
// as the date already determines it.
bool ValidSystemTime(const SYSTEMTIME& st)
{
    return QDate::isValid(st.wYear, st.wMonth, st.wDay) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

// Expects a time that has passed ValidSystemTime; an impossible date or hour would give an invalid
// QDateTime.
QDateTime ToQt(const SYSTEMTIME& st)
{
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME FromQt(const QDateTime& dt)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(dt.date().year());
    st.wMonth = static_cast<WORD>(dt.date().month());
    st.wDay = static_cast<WORD>(dt.date().day());
    // Qt counts Monday as 1 up to Sunday as 7, SYSTEMTIME counts Sunday as 0 up to Saturday as 6.
    // The remainder turns 7 into 0 and leaves 1 to 6 alone.
    st.wDayOfWeek = static_cast<WORD>(dt.date().dayOfWeek() % 7);
    st.wHour = static_cast<WORD>(dt.time().hour());
    st.wMinute = static_cast<WORD>(dt.time().minute());
    st.wSecond = static_cast<WORD>(dt.time().second());
    st.wMilliseconds = static_cast<WORD>(dt.time().msec());
    return st;
}

// Set while the control stands for "no date". The Qt widget cannot express that and keeps its last
// date, so GetTime looks here before it reads the widget.
struct DateTimeData
{
    bool none = false;
};

QWidget* CreateDateTime(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* e = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
    // The whole value is compared because DTS_TIMEFORMAT shares a bit with DTS_UPDOWN. A plain bit
    // test would take an up-down date picker for a time picker.
    if ((rec.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        e->setDisplayFormat("HH:mm:ss");
    else
    {
        e->setDisplayFormat((rec.style & DTS_LONGDATEFORMAT) ? "dddd, d MMMM yyyy" : "dd.MM.yyyy");
        // A time picker gets no calendar, and DTS_UPDOWN asks for arrows in place of the
        // drop-down.
        e->setCalendarPopup(!(rec.style & DTS_UPDOWN));
    }
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e,
                     [h](const QDateTime& dt)
                     {
                         // A new date ends the "no date" state. This comes before the
                         // notification, so a parent that calls GetTime while handling it gets
                         // GDT_VALID.
                         if (DateTimeData* d = DataOf<DateTimeData>(h))
                             d->none = false;
                         NMDATETIMECHANGE nm{};
                         nm.hdr.code = DTN_DATETIMECHANGE;
                         nm.dwFlags = GDT_VALID;
                         nm.st = FromQt(dt);
                         NotifyParent(h, nm.hdr);
                     });
    return e;
}

// ---- tooltips: the tools are the layer's; Qt's own tips show them for whole windows.
struct Tool
{
    HWND window;
    UINT_PTR id;
    CString text;
    RECT rect;
    bool wholeWindow;
};
// The tools and the tracking state of one tooltip window. A null tracking means that no tool is
// tracked, and maxWidth of -1 means that lines are not limited.
struct ToolTipData
{
    std::vector<Tool> tools;
    bool active = true;
    HWND tracking = nullptr;
    UINT_PTR trackingId = 0;
    POINT trackAt{};
    int maxWidth = -1;
};

void ApplyTip(const ToolTipData& d, const Tool& t)
{
    if (!t.wholeWindow)
        return;
    // An empty string takes the tip off the widget, which is how an inactive control silences its
    // tools without forgetting their texts.
    if (QWidget* w = WidgetOf(t.window))
        w->setToolTip(d.active ? Q(t.text) : QString());
}

// The tip window shows the tracked tool's text (hidden otherwise); tips of whole windows are Qt's.
QWidget* CreateToolTip(WindowRecord&, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Left to itself a QLabel guesses whether text is markup, and a tip that contains tags would
    // lose them.
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::Box);
    label->setMargin(2);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::ToolTipBase);
    label->setForegroundRole(QPalette::ToolTipText);
    label->hide();
    return label;
}

// Each entry joins a class name to the function that builds its widget, an optional message
// handler and a factory for the matching CWnd wrapper. Only the rich edit needs a handler. Its
// names share one implementation, so windows that ask for a different version of the control get
// the same editor.
bool RegisterAll()
{
    RegisterWindowClass(TRACKBAR_CLASS,
                        WindowClass{CreateTrackbar, nullptr, [] { return static_cast<CWnd*>(new CSliderCtrl); }});
    RegisterWindowClass(PROGRESS_CLASS,
                        WindowClass{CreateProgress, nullptr, [] { return static_cast<CWnd*>(new CProgressCtrl); }});
    RegisterWindowClass(WC_TABCONTROL,
                        WindowClass{CreateTab, nullptr, [] { return static_cast<CWnd*>(new CTabCtrl); }});
    for (const char* name : {RICHEDIT_CLASS, "RichEdit20W", "RICHEDIT50W"})
        RegisterWindowClass(
            name, WindowClass{CreateRichEdit, RichEditProc, [] { return static_cast<CWnd*>(new CRichEditCtrl); }});
    RegisterWindowClass(DATETIMEPICK_CLASS,
                        WindowClass{CreateDateTime, nullptr, [] { return static_cast<CWnd*>(new CDateTimeCtrl); }});
    RegisterWindowClass(TOOLTIPS_CLASS,
                        WindowClass{CreateToolTip, nullptr, [] { return static_cast<CWnd*>(new CToolTipCtrl); }});
    return true;
}
// The initializer is here for its side effect: the classes are registered during static
// initialization, before the program creates its windows.
const bool g_registered = RegisterAll();
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// CSliderCtrl, CProgressCtrl

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    (void)g_registered;
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL)
{
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
    {
        Quiet q(s);
        // Qt reduces a range with max below min to the single value min, so reversed limits are
        // put in order first: (100, 0) becomes 0 to 100. A position outside the new range is moved
        // to the nearest limit.
        s->setRange(std::min(nMin, nMax), std::max(nMin, nMax));
    }
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}

int CSliderCtrl::GetRangeMin() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    return s ? s->maximum() : 0;
}

int CSliderCtrl::GetPos() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    // The slider's own position: during a key or page step's notification it already holds the new
    // place while the value follows only afterwards, and Windows answers the new place there.
    return s ? s->sliderPosition() : 0;
}

void CSliderCtrl::SetPos(int nPos)
{
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
    {
        Quiet q(s);
        s->setValue(nPos); // clamped to the range, as Windows does
    }
}

// Returns the previous page size, or 0 without a widget. The page size is how far one page step
// moves the slider.
int CSliderCtrl::SetPageSize(int nSize)
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    if (!s)
        return 0;
    const int old = s->pageStep();
    s->setPageStep(nSize);
    return old;
}

int CSliderCtrl::SetLineSize(int nSize)
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    if (!s)
        return 0;
    const int old = s->singleStep();
    s->setSingleStep(nSize);
    return old;
}

void CSliderCtrl::SetTicFreq(int nFreq)
{
    // An interval of 0 lets Qt choose the tick distance from the line and page steps; a negative
    // frequency is treated the same way.
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
        s->setTickInterval(std::max(nFreq, 0));
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    if (QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd))
    {
        // The position is read first because Qt resets the bar when its value falls outside a new
        // range. Clamping keeps it as near as possible: a bar at 80 given the range 0 to 50 ends
        // at 50.
        const int keep = p->value();
        p->setRange(std::min(nLower, nUpper), std::max(nLower, nUpper));
        p->setValue(std::clamp(keep, p->minimum(), p->maximum()));
    }
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    nLower = p ? p->minimum() : 0;
    nUpper = p ? p->maximum() : 0;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    // After a reset QProgressBar holds a value just below its minimum, which callers should not
    // see as a position.
    return p ? std::max(p->value(), p->minimum()) : 0;
}

int CProgressCtrl::SetPos(int nPos)
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    if (!p)
        return 0;
    const int old = GetPos();
    // QProgressBar ignores a value outside its range, so without the clamp a position past the end
    // would leave the bar where it was.
    p->setValue(std::clamp(nPos, p->minimum(), p->maximum()));
    return old;
}

// Moves by a distance, which may be negative, and stops at the limits. Like SetPos it returns the
// position before the move.
int CProgressCtrl::OffsetPos(int nPos)
{
    return SetPos(GetPos() + nPos);
}

int CProgressCtrl::SetStep(int nStep)
{
    ProgressData* d = DataOf<ProgressData>(m_hWnd);
    if (!d)
        return 0;
    const int old = d->step;
    d->step = nStep;
    return old;
}

int CProgressCtrl::StepIt()
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    ProgressData* d = DataOf<ProgressData>(m_hWnd);
    if (!p || !d)
        return 0;
    // Stepping past the end starts again from the beginning, as the Windows control does.
    const int old = GetPos();
    int next = old + d->step;
    // On 0 to 100 with step 10, a bar at 95 reaches 105, is 5 over and lands on 5. At 90 it lands
    // on 100 exactly and stays there until the next step, which takes it to 10.
    if (next > p->maximum())
        next = p->minimum() + (next - p->maximum());
    // The mirror case for a negative step: from 5 with step -10 the result is -5, which wraps to
    // 95.
    if (next < p->minimum())
        next = p->maximum() - (p->minimum() - next);
    // A step longer than the range is still outside after one wrap. From 50 with step 250 the sum
    // 300 wraps to 200, and the clamp makes it 100.
    p->setValue(std::clamp(next, p->minimum(), p->maximum()));
    return old;
}

// ---------------------------------------------------------------------------------------------------------------
// CTabCtrl

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Returns the index the tab really got, or -1 on failure. An index past the end appends: 10 in a
// bar of three tabs gives 3.
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0)
        return -1;
    // Qt makes the first tab inserted into an empty bar the current one and signals that. The
    // parent must not take it for a user's choice.
    Quiet q(t);
    return t->insertTab(std::min(nItem, t->count()), Q(lpszItem));
}

BOOL CTabCtrl::DeleteItem(int nItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0 || nItem >= t->count())
        return FALSE;
    // When the current tab goes, Qt selects a neighbour; Quiet keeps that from reaching the parent
    // as a selection change.
    Quiet q(t);
    t->removeTab(nItem);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t)
        return FALSE;
    Quiet q(t);
    while (t->count())
        t->removeTab(0);
    return TRUE;
}

int CTabCtrl::GetItemCount() const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->currentIndex() : -1;
}

// Returns the tab that was current before. The result -1 stands both for a refused index and for a
// bar that had no current tab.
int CTabCtrl::SetCurSel(int nItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0 || nItem >= t->count())
        return -1;
    const int old = t->currentIndex();
    Quiet q(t); // the program's own change sends no notification, as on Windows
    t->setCurrentIndex(nItem);
    return old;
}

CString CTabCtrl::GetItemText(int nItem) const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t && nItem >= 0 && nItem < t->count() ? C(t->tabText(nItem)) : CString();
}

// Converts between the outer rectangle of the control and its display area; bLarger chooses the
// direction. With 24-pixel tabs on top, (0, 0, 200, 100) shrinks to (2, 26, 198, 98), and the call
// with bLarger set turns that back into the first.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect)
{
    if (!lpRect)
        return;
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    // The display area lies below the tabs (above them with TCS_BOTTOM), inset by the frame.
    const int tabs = t ? std::max(t->sizeHint().height(), 20) : 20;
    const int frame = 2;
    const bool bottom = GetStyle() & TCS_BOTTOM;
    // One sign serves both directions, so enlarging undoes shrinking exactly as long as the tab
    // height stays the same.
    const int sign = bLarger ? -1 : 1;
    lpRect->left += sign * frame;
    lpRect->right -= sign * frame;
    lpRect->top += sign * (bottom ? frame : tabs + frame);
    lpRect->bottom -= sign * (bottom ? tabs + frame : frame);
}

// ---------------------------------------------------------------------------------------------------------------
// CRichEditCtrl

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(RICHEDIT_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return;
    QTextCursor c = e->textCursor();
    // Positions past the end are cut to the length, because QTextCursor refuses to move outside
    // the document. In a text of 10 characters (3, 50) selects from 3 to 10.
    const int length = static_cast<int>(e->toPlainText().size());
    // (0, -1) selects everything; a start of -1 removes the selection.
    const int start = nStartChar < 0 ? length : std::min<int>(static_cast<int>(nStartChar), length);
    const int end = nEndChar < 0 ? length : std::min<int>(static_cast<int>(nEndChar), length);
    // The first call sets the anchor and the second moves the caret. With a negative start both go
    // to the same place, which leaves the caret there with nothing selected.
    c.setPosition(nStartChar < 0 ? end : start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
}

// The lower position comes first, whichever way the user dragged. Without a selection both values
// are the caret's position.
void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    nStartChar = e ? e->textCursor().selectionStart() : 0;
    nEndChar = e ? e->textCursor().selectionEnd() : 0;
}

// Inserts at the caret when nothing is selected. The cursor is a copy, but its edit goes to the
// shared document, so textChanged fires and the record's text follows.
void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL)
{
    if (QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd))
        e->textCursor().insertText(Q(lpszNewText));
}

CString CRichEditCtrl::GetSelText() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    // QTextCursor::selectedText separates paragraphs with U+2029 instead of a line feed, which
    // callers would not recognize as a line break.
    return e ? C(e->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')) : CString();
}

// A line break counts as one character, in step with the positions that SetSel and GetSel use.
long CRichEditCtrl::GetTextLength() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    return e ? static_cast<long>(e->toPlainText().size()) : 0;
}

int CRichEditCtrl::GetLineCount() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    // Blocks are paragraphs, so a paragraph wrapped over several rows counts once. An empty
    // document still has one block.
    return e ? e->document()->blockCount() : 0;
}

BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return FALSE;
    e->setReadOnly(bReadOnly);
    // The window style is kept in step with the widget, so code that tests ES_READONLY sees the
    // present state.
    ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
    return TRUE;
}

void CRichEditCtrl::LimitText(long nChars)
{
    (void)nChars; // plain text of any length is kept; the limit only matters to typing on Windows
}

// Returns the old mask so that a caller can switch notifications off and restore them later.
// ENM_CHANGE is the bit that the textChanged handler tests.
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask)
{
    RichEditData* d = DataOf<RichEditData>(m_hWnd);
    if (!d)
        return 0;
    const DWORD old = d->eventMask;
    d->eventMask = dwEventMask;
    return old;
}

DWORD CRichEditCtrl::GetEventMask() const
{
    RichEditData* d = DataOf<RichEditData>(m_hWnd);
    return d ? d->eventMask : 0;
}

// Returns the colour in use before the call. With bSysColor set, cr is ignored and the colour
// comes from the style's standard palette, not the editor's own, which may hold a colour set
// earlier.
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return 0;
    const QColor was = e->palette().color(QPalette::Base);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, bSysColor ? e->style()->standardPalette().color(QPalette::Base)
                                         : QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr)));
    e->setPalette(p);
    return RGB(was.red(), was.green(), was.blue());
}

// ---------------------------------------------------------------------------------------------------------------
// CDateTimeCtrl

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(DATETIMEPICK_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Fills *pTimeDest only when it returns GDT_VALID; on GDT_NONE and GDT_ERROR the caller's struct
// stays untouched.
DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* pTimeDest) const
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    DateTimeData* d = DataOf<DateTimeData>(m_hWnd);
    if (!e || !d || !pTimeDest)
        return static_cast<DWORD>(GDT_ERROR);
    if (d->none)
        return GDT_NONE;
    *pTimeDest = FromQt(e->dateTime());
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    DateTimeData* d = DataOf<DateTimeData>(m_hWnd);
    if (!e || !d)
        return FALSE;
    if (!pTimeNew)
    {
        // A null time means "no date", which only a control with DTS_SHOWNONE can hold. The
        // widget's date is left as it was.
        if (!(GetStyle() & DTS_SHOWNONE))
            return FALSE;
        d->none = true;
        return TRUE;
    }
    if (!ValidSystemTime(*pTimeNew))
        return FALSE;
    // Quiet keeps the parent from hearing of the program's own change. It also holds back the
    // handler that clears none, so that is done by hand below.
    Quiet q(e);
    e->setDateTime(ToQt(*pTimeNew));
    d->none = false;
    return TRUE;
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR pstrFormat)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    if (!e || !pstrFormat)
        return FALSE;
    // The Windows picture letters are Qt's, except the AM/PM marker "tt".
    e->setDisplayFormat(Q(pstrFormat).replace("tt", "AP"));
    return TRUE;
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    // Both limits are checked before either is applied, so one bad limit leaves the whole range
    // unchanged. A null pointer leaves its side as it was.
    if (!e || (pMinRange && !ValidSystemTime(*pMinRange)) || (pMaxRange && !ValidSystemTime(*pMaxRange)))
        return FALSE;
    if (pMinRange)
        e->setMinimumDateTime(ToQt(*pMinRange));
    if (pMaxRange)
        e->setMaximumDateTime(ToQt(*pMaxRange));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// CToolTipCtrl

namespace
{
// The pointer leads into the tools vector and holds only until a tool is added or removed.
Tool* FindTool(ToolTipData& d, HWND window, UINT_PTR id)
{
    for (Tool& t : d.tools)
        if (t.window == window && t.id == id)
            return &t;
    return nullptr;
}

// Shows the tracked tool's text at the tracking position, or hides the tip.
void ShowTracked(HWND tip, ToolTipData& d)
{
    auto* label = WidgetAs<QLabel>(tip);
    if (!label)
        return;
    const Tool* t = d.tracking ? FindTool(d, d.tracking, d.trackingId) : nullptr;
    if (!t || !d.active || t->text.IsEmpty())
    {
        ShowWindow(tip, SW_HIDE);
        return;
    }
    label->setText(Q(t->text).replace("\r\n", "\n"));
    // An earlier, longer text may have left wrapping on, and the size hint has to be that of the
    // unwrapped text for the comparison below.
    label->setWordWrap(false);
    QSize size = label->sizeHint();
    // The width limit matters only to text that exceeds it. With a limit of 200, a tip 340 wide
    // wraps to 200 and grows in height, while one 120 wide keeps its natural size.
    if (d.maxWidth > 0 && size.width() > d.maxWidth)
    {
        label->setWordWrap(true);
        size = QSize(d.maxWidth, label->heightForWidth(d.maxWidth));
    }
    SetWindowPos(tip, nullptr, d.trackAt.x, d.trackAt.y, size.width(), size.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
} // namespace

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    // The window starts with an empty rectangle; ShowTracked gives it a size and place when there
    // is text to show.
    return CWnd::CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, RECT{0, 0, 0, 0}, pParentWnd, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd || !pWnd->m_hWnd)
        return FALSE;
    // The tool covers the whole window only when it has neither a rectangle nor an id. A null text
    // is stored as an empty one.
    Tool t{pWnd->m_hWnd, nIDTool, lpszText ? lpszText : "", lpRectTool ? *lpRectTool : RECT{},
           lpRectTool == nullptr && nIDTool == 0};
    // Window and id together are unique: adding the same pair again replaces the tool, so FindTool
    // has at most one match.
    if (Tool* old = FindTool(*d, t.window, t.id))
        *old = t;
    else
        d->tools.push_back(t);
    ApplyTip(*d, t);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(const TOOLINFO* info)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !info)
        return FALSE;
    const bool byWindow = (info->uFlags & TTF_IDISHWND) != 0;
    const HWND window = byWindow ? reinterpret_cast<HWND>(info->uId) : info->hwnd;
    if (!IsWindow(window))
        return FALSE;
    // With TTF_IDISHWND the uId field carries the window itself, so the tool is stored under id 0
    // and later calls must name it by that window and 0. A TTF_TRACK tool is not a whole-window
    // one, or Qt would show its tip on hover besides the tracked one.
    Tool t{window, byWindow ? 0 : info->uId, info->lpszText ? info->lpszText : "", info->rect,
           byWindow && !(info->uFlags & TTF_TRACK)};
    if (Tool* old = FindTool(*d, t.window, t.id))
        *old = t;
    else
        d->tools.push_back(t);
    ApplyTip(*d, t);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    CString text;
    AfxLoadString(nIDText, text);
    // GetString yields a character pointer, which selects the overload that takes the text itself.
    return AddTool(pWnd, text.GetString(), lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd)
        return;
    if (Tool* t = FindTool(*d, pWnd->m_hWnd, nIDTool))
    {
        // The widget holds its own copy of the tip, so it must be cleared before the tool that
        // leads to the widget is erased.
        if (t->wholeWindow)
            if (QWidget* w = WidgetOf(t->window))
                w->setToolTip(QString());
        d->tools.erase(d->tools.begin() + (t - d->tools.data()));
    }
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd)
        return;
    if (Tool* t = FindTool(*d, pWnd->m_hWnd, nIDTool))
    {
        t->text = lpszText ? lpszText : "";
        ApplyTip(*d, *t);
        // A tracked tip may be on screen now; showing it again fits the window to the new text, or
        // hides it if the text is empty.
        if (d->tracking == t->window && d->trackingId == t->id)
            ShowTracked(m_hWnd, *d);
    }
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    const Tool* t = d && pWnd ? FindTool(*d, pWnd->m_hWnd, nIDTool) : nullptr;
    str = t ? t->text : CString();
}

int CToolTipCtrl::GetToolCount() const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    return d ? static_cast<int>(d->tools.size()) : 0;
}

void CToolTipCtrl::Activate(BOOL bActivate)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return;
    d->active = bActivate != FALSE;
    // Each tool's tip is applied again with the new state: the stored texts return on activation
    // and are blanked otherwise.
    for (const Tool& t : d->tools)
        ApplyTip(*d, t);
}

// Qt times the tips of whole windows and sees their mouse events itself, and tracked tips appear
// on request, so neither delays nor relayed messages have anything to act on.
void CToolTipCtrl::SetDelayTime(UINT) {}

void CToolTipCtrl::SetDelayTime(DWORD, int) {}

void CToolTipCtrl::RelayEvent(LPMSG) {}

// Starts tracking a tool, or ends it when bActivate is FALSE. Naming an unknown tool also ends
// tracking, and ShowTracked then hides the tip.
void CToolTipCtrl::TrackActivate(CWnd* pWnd, UINT_PTR nIDTool, BOOL bActivate)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return;
    const Tool* t = pWnd ? FindTool(*d, pWnd->m_hWnd, nIDTool) : nullptr;
    d->tracking = bActivate && t ? t->window : nullptr;
    d->trackingId = bActivate && t ? nIDTool : 0;
    ShowTracked(m_hWnd, *d);
}

void CToolTipCtrl::TrackPosition(int x, int y)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return;
    // The position is stored even when nothing is tracked, so a caller may set it before
    // TrackActivate and the tip appears in the right place at once.
    d->trackAt = POINT{x, y};
    if (d->tracking)
        ShowTracked(m_hWnd, *d);
}

int CToolTipCtrl::SetMaxTipWidth(int iWidth)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return -1;
    const int previous = d->maxWidth;
    // Takes effect the next time ShowTracked lays out the tip.
    d->maxWidth = iWidth;
    return previous;
}

int CToolTipCtrl::GetMaxTipWidth() const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    return d ? d->maxWidth : -1;
}

BOOL CToolTipCtrl::IsTracking() const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    // A tracked window may have been destroyed since; its remembered handle then no longer counts
    // as tracking.
    return d && IsWindow(d->tracking) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// CImageList

namespace
{
// Every image holds cx * cy pixels as 0xAARRGGBB, row by row from the top. The readers work out
// offsets from cx and cy alone, so whatever adds an image must keep to that size.
struct ImageListData
{
    int cx = 0;
    int cy = 0;
    std::vector<std::vector<uint32_t>> images;
};
std::mutex g_imageListMutex;
std::unordered_map<uintptr_t, std::unique_ptr<ImageListData>> g_imageLists;
// Handles are numbers used as map keys, not addresses. The counter only goes up, so the handle of
// a deleted list is not handed out again and a stale one simply finds nothing.
uintptr_t g_nextImageList = 0x7000;

// The lock covers the map, not the list it finds. The pointer holds until the list is deleted, and
// callers must keep two threads from changing the same images at once.
ImageListData* ListData(HIMAGELIST h)
{
    std::lock_guard lock(g_imageListMutex);
    auto it = g_imageLists.find(reinterpret_cast<uintptr_t>(h));
    return it == g_imageLists.end() ? nullptr : it->second.get();
}

// Nearest-neighbour scaling of an icon to the list's size.
std::vector<uint32_t> Scaled(const uint32_t* src, int w, int h, int cx, int cy)
{
    std::vector<uint32_t> out(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    // Each target pixel takes the source pixel at its proportional place, rounded down. From 32 to
    // 16 wide, x = 15 reads column 30; from 16 to 32, x = 31 reads column 15. As x stays below cx,
    // the source column stays below w.
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] =
                src[static_cast<size_t>(y * h / cy) * static_cast<size_t>(w) + static_cast<size_t>(x * w / cx)];
    return out;
}

} // namespace

namespace quarnet::afx::controls
{
QIcon ImageIcon(HIMAGELIST list, int image)
{
    ImageListData* d = ListData(list);
    if (!d || image < 0 || static_cast<size_t>(image) >= d->images.size())
        return QIcon();
    const QImage picture(reinterpret_cast<const uchar*>(d->images[static_cast<size_t>(image)].data()), d->cx, d->cy,
                         d->cx * 4, QImage::Format_ARGB32);
    // The QImage only borrows the list's memory. The copy makes the icon independent, so it stays
    // valid after the image is replaced or the list deleted.
    return QIcon(QPixmap::fromImage(picture.copy()));
}

bool ImageListAlive(HIMAGELIST list)
{
    return list && ListData(list) != nullptr;
}
} // namespace quarnet::afx::controls

// The object owns its list. DeleteImageList does nothing without a handle, so an object that was
// never created can be destroyed too.
CImageList::~CImageList()
{
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    // An object holds one list at a time, so DeleteImageList must come before a second Create. The
    // limits on cx and cy keep the size of an image positive and bounded.
    if (m_hImageList || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024)
        return FALSE;
    std::lock_guard lock(g_imageListMutex);
    const uintptr_t h = g_nextImageList++;
    auto d = std::make_unique<ImageListData>();
    d->cx = cx;
    d->cy = cy;
    g_imageLists[h] = std::move(d);
    m_hImageList = reinterpret_cast<HIMAGELIST>(h);
    return TRUE;
}

// Frees the pixels as well, so pointers obtained from GetPixels end here.
BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    std::lock_guard lock(g_imageListMutex);
    g_imageLists.erase(reinterpret_cast<uintptr_t>(m_hImageList));
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(HICON hIcon)
{
    ImageListData* d = ListData(m_hImageList);
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    if (!d || !quarnet::afx::IconPixels(hIcon, w, h, px))
        return -1;
    // The icon is fitted to the list's size, whatever its own is. Its alpha values go along
    // unchanged.
    d->images.push_back(Scaled(px, w, h, d->cx, d->cy));
    return static_cast<int>(d->images.size()) - 1;
}

// Builds a list from a bitmap resource that holds the images side by side. The bitmap's height
// becomes the image height: a bitmap of 64 by 16 with cx 16 gives four images of 16 by 16.
BOOL CImageList::Create(UINT nBitmapID, int cx, int, COLORREF crMask)
{
    CBitmap bitmap;
    BITMAP info{};
    if (m_hImageList || !bitmap.LoadBitmap(nBitmapID) || !bitmap.GetBitmap(&info))
        return FALSE;
    if (!Create(cx, info.bmHeight, ILC_COLOR32 | ILC_MASK, 0, 0))
        return FALSE;
    if (Add(&bitmap, crMask) < 0)
    {
        // Add fails when the bitmap is narrower than one image or cannot be read. Dropping the new
        // list leaves the object without a handle, so Create may be called again.
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

namespace
{
// A bitmap's pixels as 0x00RRGGBB, top row first; false when it has none.
bool ReadBitmapPixels(CBitmap* bitmap, int& width, int& height, std::vector<uint32_t>& pixels)
{
    BITMAP info{};
    if (!bitmap || !bitmap->GetSafeHandle() || !bitmap->GetBitmap(&info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    width = info.bmWidth;
    height = info.bmHeight;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // GetDIBits returns the number of rows copied; fewer than asked for counts as a failure.
    if (::GetDIBits(nullptr, *bitmap, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS) != height)
        return false;
    // The top byte of such a pixel carries no colour. Clearing it lets callers compare a pixel
    // directly with a mask colour or with 0.
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFFu;
    return true;
}

// Cuts a strip of pixels into images of the list's size; transparent(x, y) names the pixels left out.
template <class Transparent>
int AddStrip(ImageListData& d, const std::vector<uint32_t>& pixels, int width, int height, Transparent transparent)
{
    if (width < d.cx)
        return -1;
    const int first = static_cast<int>(d.images.size());
    // Only whole images are cut: a strip 70 wide with cx 16 gives four, and the last 6 columns are
    // dropped. The return value is the index of the first.
    for (int n = 0; n < width / d.cx; ++n)
    {
        std::vector<uint32_t> image(static_cast<size_t>(d.cx) * static_cast<size_t>(d.cy), 0u);
        // If the strip is lower than the list's images, the remaining rows keep their initial 0
        // and are transparent.
        for (int y = 0; y < std::min(d.cy, height); ++y)
            for (int x = 0; x < d.cx; ++x)
            {
                const int sx = n * d.cx + x;
                const uint32_t p =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
                // A pixel ends up either fully opaque or wholly 0. The callback gets coordinates
                // within the strip, not the image, so that a mask bitmap can be laid out like the
                // strip.
                image[static_cast<size_t>(y) * static_cast<size_t>(d.cx) + static_cast<size_t>(x)] =
                    transparent(sx, y, p) ? 0u : (p | 0xFF000000u);
            }
        d.images.push_back(std::move(image));
    }
    return first;
}
} // namespace

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    ImageListData* d = ListData(m_hImageList);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!d || !ReadBitmapPixels(pbmImage, width, height, pixels))
        return -1;
    // The mask colour as the pixels hold colours (0x00RRGGBB).
    const uint32_t mask =
        crMask == CLR_NONE ? 0xFFFFFFFFu
                           : (uint32_t(GetRValue(crMask)) << 16 | uint32_t(GetGValue(crMask)) << 8 | GetBValue(crMask));
    return AddStrip(*d, pixels, width, height, [mask](int, int, uint32_t p) { return p == mask; });
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    ImageListData* d = ListData(m_hImageList);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!d || !ReadBitmapPixels(pbmImage, width, height, pixels))
        return -1;
    // The mask's set (white) pixels are the transparent ones; without a mask, or beyond its edges, every pixel
    // is drawn. A mask that cannot be read is refused rather than taken as no mask.
    int mw = 0, mh = 0;
    std::vector<uint32_t> mask;
    if (pbmMask && !ReadBitmapPixels(pbmMask, mw, mh, mask))
        return -1;
    return AddStrip(*d, pixels, width, height,
                    [&](int x, int y, uint32_t) {
                        // Without a mask bitmap mw and mh stay 0, so the first test fails for each
                        // pixel and mask is never indexed.
                        return x < mw && y < mh &&
                               mask[static_cast<size_t>(y) * static_cast<size_t>(mw) + static_cast<size_t>(x)] != 0;
                    });
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT)
{
    const uint32_t* pixels = GetPixels(nImage);
    ImageListData* d = ListData(m_hImageList);
    if (!pixels || !d || !pDC || !pDC->GetSafeHdc())
        return FALSE;
    // Each run of opaque pixels of a row goes out as it is; the transparent ones leave the target alone.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Each call sends one row, marked as top row first. Only the width changes from run to run.
    bi.bmiHeader.biHeight = -1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    for (int y = 0; y < d->cy; ++y)
    {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(d->cx);
        for (int x = 0; x < d->cx;)
        {
            // Alpha serves as a yes or no at 0x80, with no blending: a pixel at 0x7F is skipped
            // and one at 0x80 is drawn in full colour. For alphas FF FF 00 FF the row goes out as
            // two runs, 2 pixels at x = 0 and 1 pixel at x = 3.
            if ((row[x] >> 24) < 0x80)
            {
                ++x;
                continue;
            }
            int end = x;
            while (end < d->cx && (row[end] >> 24) >= 0x80)
                ++end;
            bi.bmiHeader.biWidth = end - x;
            ::StretchDIBits(pDC->GetSafeHdc(), pt.x + x, pt.y + y, end - x, 1, 0, 0, end - x, 1, row + x, &bi,
                            DIB_RGB_COLORS, SRCCOPY);
            x = end;
        }
    }
    return TRUE;
}

int CImageList::Add(const uint32_t* argb, size_t count)
{
    ImageListData* d = ListData(m_hImageList);
    // Raw pixels are not scaled, so count must be exactly cx * cy. They are copied, and the caller
    // keeps its buffer.
    if (!d || !argb || count != static_cast<size_t>(d->cx) * static_cast<size_t>(d->cy))
        return -1;
    d->images.emplace_back(argb, argb + count);
    return static_cast<int>(d->images.size()) - 1;
}

BOOL CImageList::Remove(int nImage)
{
    ImageListData* d = ListData(m_hImageList);
    if (!d)
        return FALSE;
    // The index -1 empties the list but keeps it and its handle, so images can be added again.
    if (nImage == -1)
    {
        d->images.clear();
        return TRUE;
    }
    if (nImage < 0 || static_cast<size_t>(nImage) >= d->images.size())
        return FALSE;
    // The images behind the removed one move down by one, so indexes that callers have stored for
    // them no longer fit.
    d->images.erase(d->images.begin() + nImage);
    return TRUE;
}

BOOL CImageList::Replace(int nImage, HICON hIcon)
{
    ImageListData* d = ListData(m_hImageList);
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    if (!d || nImage < 0 || static_cast<size_t>(nImage) >= d->images.size() ||
        !quarnet::afx::IconPixels(hIcon, w, h, px))
        return FALSE;
    // The image keeps its index, unlike removing it and adding a new one, which would put it at
    // the end.
    d->images[static_cast<size_t>(nImage)] = Scaled(px, w, h, d->cx, d->cy);
    return TRUE;
}

int CImageList::GetImageCount() const
{
    ImageListData* d = ListData(m_hImageList);
    return d ? static_cast<int>(d->images.size()) : 0;
}

BOOL CImageList::GetIconSize(int& cx, int& cy) const
{
    ImageListData* d = ListData(m_hImageList);
    if (!d)
        return FALSE;
    cx = d->cx;
    cy = d->cy;
    return TRUE;
}

// Lends the list's own memory, cx * cy pixels. The pointer holds until that image is replaced or
// removed or the list is deleted, and a bad index gives null.
const uint32_t* CImageList::GetPixels(int nImage) const
{
    ImageListData* d = ListData(m_hImageList);
    if (!d || nImage < 0 || static_cast<size_t>(nImage) >= d->images.size())
        return nullptr;
    return d->images[static_cast<size_t>(nImage)].data();
}
