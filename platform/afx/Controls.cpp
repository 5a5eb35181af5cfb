/*
 * Builds the standard Windows controls (button, edit, combo box, static, up-down and scroll bar)
 * out of Qt widgets. Each window class has a create function, which makes the widget from the
 * window record's style and text, and a procedure, which turns Windows messages into calls on that
 * widget and returns false for what it leaves to its caller. RegisterAll enters both under the
 * class name. In the other direction, Qt signals become notifications to the parent; their
 * handlers keep the window handle and look the record up again, because a window may be gone by
 * then. Up-downs and scroll bars keep their ranges in the record's controlData.
 */
#include "afx/Controls.h"

#include "afx/CtlColor.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"

#include <QtGui/QPalette>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace quarnet::afx::detail;

// Replaces an edit's selection with the text of lParam (EM_REPLACESEL).
static constexpr UINT kEditReplaceSelection = 0x00C2;
namespace quarnet::afx::detail
{
// OwnerDrawCombo.cpp: a combo box whose items its parent measures and draws.
QComboBox* NewOwnerDrawnCombo(WindowRecord& rec, QWidget* parent);
} // namespace quarnet::afx::detail

namespace
{
// Window texts are taken as UTF-8, so the lengths reported by the list messages below count bytes,
// not characters.
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Copies text into a caller's buffer of unknown size, as the Windows list messages do (the caller asked the length).
LRESULT CopyOut(LPARAM buffer, const QString& text)
{
    if (!buffer)
        return CB_ERR;
    const std::string s = text.toUtf8().toStdString();
    // The terminating zero is copied as well but not counted in the result, so the caller's buffer
    // needs one byte more than the length it was told.
    std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

// A read-only edit stands on the window's face colour, as Windows draws one, so that it does not
// look like a field that takes typing; an editable one on the base colour of input fields.
void ShowEditReadOnly(QWidget* edit, bool readOnly)
{
    QPalette palette = edit->palette();
    // Taken from the application and not from the edit, so an edit made writable again gets the
    // normal field colour back, not the grey set earlier.
    const QPalette standard = QApplication::palette(edit);
    palette.setColor(QPalette::Base, standard.color(readOnly ? QPalette::Window : QPalette::Base));
    edit->setPalette(palette);
}

// ---- button
// BS_PUSHLIKE: a check box or radio button that looks like a push button.
constexpr DWORD kPushLike = 0x1000;

UINT ButtonType(const WindowRecord& rec)
{
    return rec.style & BS_TYPEMASK;
}

// The class name is checked too, because the same style bits mean something else in other window
// classes and this is asked of any sibling.
bool IsRadio(const WindowRecord& rec)
{
    const UINT t = ButtonType(rec);
    return rec.className.CompareNoCase("Button") == 0 && (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON);
}

// An automatic radio button unchecks the others of its group (the run of radio buttons up to the next WS_GROUP).
void UncheckGroupSiblings(HWND button)
{
    WindowRecord* rec = Lookup(button);
    WindowRecord* parent = rec ? Lookup(rec->parent) : nullptr;
    if (!parent)
        return;
    auto& kids = parent->children;
    auto it = std::find(kids.begin(), kids.end(), button);
    if (it == kids.end())
        return;
    // Walks back to the nearest WS_GROUP window at or before the button, or to the first child.
    // With children A (group), B, C, D (group) and C clicked, it stops at A; the loop below then
    // unchecks A and B and ends at D.
    auto start = it;
    while (start != kids.begin() && !(Lookup(*start)->style & WS_GROUP))
        --start;
    for (auto i = start; i != kids.end(); ++i)
    {
        // The start usually carries WS_GROUP itself and must not end its own run.
        if (i != start && (Lookup(*i)->style & WS_GROUP))
            break;
        // Other kinds of control inside the run are passed over. Setting the check does not raise
        // Qt's clicked signal, so the siblings send no BN_CLICKED.
        if (*i != button && IsRadio(*Lookup(*i)))
            SendMessage(*i, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Chooses the widget by the button type, then connects one click handler for all types but the
// group box.
QWidget* CreateButton(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    const UINT t = ButtonType(rec);
    QAbstractButton* b = nullptr;
    switch (t)
    {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    {
        if (rec.style & kPushLike)
        {
            // A check box drawn as a button that stays pressed while checked.
            auto* pb = new QPushButton(Q(rec.text), parent);
            pb->setCheckable(true);
            b = pb;
            break;
        }
        auto* cb = new QCheckBox(Q(rec.text), parent);
        cb->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
        b = cb;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    {
        auto* rb = new QRadioButton(Q(rec.text), parent);
        rb->setAutoExclusive(false); // groups follow WS_GROUP, as in dialogs
        b = rb;
        break;
    }
    // A group box is no QAbstractButton and sends no clicks, so it leaves before the handler is
    // connected.
    case BS_GROUPBOX:
        return new QGroupBox(Q(rec.text), parent);
    default:
    {
        auto* pb = new QPushButton(Q(rec.text), parent);
        pb->setDefault(t == BS_DEFPUSHBUTTON);
        b = pb;
        break;
    }
    }
    // For these types Windows leaves the check mark to the owner: a click only notifies, so Qt
    // must not toggle the widget itself.
    const bool manual = t == BS_CHECKBOX || t == BS_3STATE || t == BS_RADIOBUTTON;
    if (manual)
        b->setCheckable(false); // the owner checks it through BM_SETCHECK
    QObject::connect(b, &QAbstractButton::clicked, b,
                     [h, t]()
                     {
                         if (!IsWindow(h))
                             return;
                         // With Qt's own exclusivity off, a click on a checked radio button would
                         // uncheck it; this puts the check back. It is done before the
                         // notification so that the parent already finds the new state in its
                         // BN_CLICKED handler.
                         if (t == BS_AUTORADIOBUTTON)
                         {
                             SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
                             UncheckGroupSiblings(h);
                         }
                         NotifyCommand(h, BN_CLICKED);
                     });
    return b;
}

// For a group box b is null, and the check messages then answer 0 or do nothing.
bool ButtonProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* b = qobject_cast<QAbstractButton*>(rec.widget);
    switch (msg)
    {
    // A radio button of the manual type cannot hold its check in the widget, so its state is read
    // from bit 0x10000 of userData, where BM_SETCHECK puts it.
    case BM_GETCHECK:
        if (auto* cb = qobject_cast<QCheckBox*>(b))
            *result = cb->checkState() == Qt::Checked            ? BST_CHECKED
                      : cb->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                                 : BST_UNCHECKED;
        else if (b)
            *result = rec.userData & 0x10000 ? BST_CHECKED : (b->isChecked() ? BST_CHECKED : BST_UNCHECKED);
        else
            *result = 0;
        return true;
    case BM_SETCHECK:
        if (auto* cb = qobject_cast<QCheckBox*>(b))
        {
            // Qt keeps a check mark only on a checkable button, so a manual box has to be made
            // checkable before its state is set.
            const bool wasCheckable = cb->isCheckable();
            cb->setCheckable(true);
            cb->setCheckState(wParam == BST_CHECKED         ? Qt::Checked
                              : wParam == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
            // Turning checkable off would clear the mark, so that is done only for a box that was
            // not checkable and is now unchecked.
            cb->setCheckable(wasCheckable || wParam != BST_UNCHECKED);
        }
        else if (b)
        {
            // A manual radio button is made uncheckable again afterwards, which loses Qt's mark;
            // the state goes into bit 0x10000 and the other bits of userData are kept.
            const bool wasCheckable = b->isCheckable();
            b->setCheckable(true);
            b->setChecked(wParam == BST_CHECKED);
            if (!wasCheckable && ButtonType(rec) == BS_RADIOBUTTON)
                b->setCheckable(false),
                    rec.userData = (rec.userData & ~0x10000) | (wParam == BST_CHECKED ? 0x10000 : 0);
        }
        *result = 0;
        return true;
    // Goes through Qt's click, so the handler from CreateButton runs and the parent is notified as
    // after a mouse click.
    case BM_CLICK:
        if (b)
            b->click();
        *result = 0;
        return true;
    case WM_SETTEXT:
        if (b)
            b->setText(Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : ""));
        else if (auto* g = qobject_cast<QGroupBox*>(rec.widget))
            g->setTitle(Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : ""));
        return false; // the record keeps the text too
    default:
        return false;
    }
}

// ---- edit
// A multi-line edit (ES_MULTILINE). Its window text separates lines with "\r\n", as on Windows.
class MultiLineEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // setViewportMargins is protected in Qt; this opens it to EM_SETMARGINS.
    void SetMargins(int left, int right) { setViewportMargins(left, 0, right, 0); }
};

// Qt's text documents separate lines with a bare "\n". "a\r\nb" becomes "a\nb" here, and
// ToWindowsLines turns it back.
QString FromWindowsLines(const CString& text)
{
    QString q = Q(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

// Expects text from a Qt edit, where line breaks are bare; a "\r\n" passed in would gain a second
// "\r".
CString ToWindowsLines(QString text)
{
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return C(text);
}

// The initial text is given to the widget before the signals are connected, so creating an edit
// sends no EN_CHANGE.
QWidget* CreateEdit(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    if (rec.style & ES_MULTILINE)
    {
        auto* m = new MultiLineEdit(FromWindowsLines(rec.text), parent);
        m->setReadOnly(rec.style & ES_READONLY);
        if (rec.style & ES_READONLY)
            ShowEditReadOnly(m, true);
        m->setVerticalScrollBarPolicy((rec.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy((rec.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Either horizontal scrolling style turns wrapping off; without them lines wrap at the
        // width of the edit.
        m->setLineWrapMode((rec.style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                       : QPlainTextEdit::WidgetWidth);
        QObject::connect(m, &QPlainTextEdit::textChanged, m,
                         [h, m]
                         {
                             WindowRecord* r = Lookup(h);
                             if (!r)
                                 return;
                             // The record is brought up to date before the notifications, so a
                             // parent that asks for the text in EN_UPDATE or EN_CHANGE gets the
                             // new one. The record is not touched after them, as the parent may
                             // destroy the window there.
                             r->text = ToWindowsLines(m->toPlainText());
                             NotifyCommand(h, EN_UPDATE);
                             NotifyCommand(h, EN_CHANGE);
                         });
        return m;
    }
    auto* e = new QLineEdit(Q(rec.text), parent);
    e->setReadOnly(rec.style & ES_READONLY);
    if (rec.style & ES_READONLY)
        ShowEditReadOnly(e, true);
    if (rec.style & ES_PASSWORD)
        e->setEchoMode(QLineEdit::Password);
    if (rec.style & ES_CENTER)
        e->setAlignment(Qt::AlignCenter);
    else if (rec.style & ES_RIGHT)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Works as in the multi-line edit, but a single line needs no conversion of line breaks.
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [h](const QString& t)
                     {
                         WindowRecord* r = Lookup(h);
                         if (!r)
                             return;
                         r->text = C(t);
                         NotifyCommand(h, EN_UPDATE);
                         NotifyCommand(h, EN_CHANGE);
                     });
    return e;
}

// Positions here count Qt's characters, in which a line break is one, although the window text
// holds two for it.
bool MultiLineEditProc(WindowRecord& rec, MultiLineEdit* m, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg)
    {
    case WM_SETTEXT:
    {
        const CString text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
        const QString q = FromWindowsLines(text);
        // Setting the same text again would send a needless EN_CHANGE and throw away the caret
        // position and the undo history.
        if (m->toPlainText() != q)
            m->setPlainText(q); // EN_CHANGE follows, as on Windows
        rec.text = ToWindowsLines(m->toPlainText());
        *result = TRUE;
        return true;
    }
    case EM_SETSEL:
    {
        QTextCursor cursor = m->textCursor();
        const int length = static_cast<int>(m->toPlainText().size());
        const int start = std::clamp(static_cast<int>(wParam), 0, length);
        // A negative end means the end of the text: in "ab\ncd", five characters long, start 1 and
        // end -1 select from 1 to 5.
        const int end = lParam < 0 ? length : std::clamp(static_cast<int>(lParam), 0, length);
        cursor.setPosition(start);
        // The first setPosition drops the old selection and places the anchor; KeepAnchor then
        // stretches the new one from there.
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        m->setTextCursor(cursor);
        *result = 0;
        return true;
    }
    case EM_GETSEL:
    {
        const QTextCursor cursor = m->textCursor();
        // The full positions go out through the pointers, either of which may be null. The result
        // has 16 bits for each, start in the low word, and is capped so that 70000 reads as 65535
        // and does not wrap to 4464.
        const DWORD start = static_cast<DWORD>(cursor.selectionStart());
        const DWORD end = static_cast<DWORD>(cursor.selectionEnd());
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = end;
        *result = static_cast<LRESULT>(MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF)));
        return true;
    }
    case kEditReplaceSelection:
    {
        // Through the cursor, so the document's undo takes it back.
        QTextCursor cursor = m->textCursor();
        cursor.insertText(FromWindowsLines(lParam ? reinterpret_cast<LPCTSTR>(lParam) : ""));
        // textCursor gave a copy; setting it back moves the visible caret behind the inserted
        // text.
        m->setTextCursor(cursor);
        *result = 0;
        return true;
    }
    case 0x00B7: // EM_SCROLLCARET
        m->ensureCursorVisible();
        *result = TRUE;
        return true;
    case EM_SETREADONLY:
        // The widget, its colour and the ES_READONLY bit of the record change together, so code
        // that reads the style sees the present state.
        m->setReadOnly(wParam != 0);
        ShowEditReadOnly(m, wParam != 0);
        if (wParam)
            rec.style |= ES_READONLY;
        else
            rec.style &= ~ES_READONLY;
        *result = TRUE;
        return true;
    case EM_LIMITTEXT:
        *result = 0;
        return true;
    case EM_SETMARGINS:
        m->SetMargins((wParam & EC_LEFTMARGIN) ? LOWORD(lParam) : 0, (wParam & EC_RIGHTMARGIN) ? HIWORD(lParam) : 0);
        *result = 0;
        return true;
    default:
        return false;
    }
}

// Serves single-line edits and hands multi-line ones on. MultiLineEdit has no Q_OBJECT of its own,
// hence the dynamic_cast.
bool EditProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (auto* m = dynamic_cast<MultiLineEdit*>(rec.widget))
        return MultiLineEditProc(rec, m, msg, wParam, lParam, result);
    auto* e = qobject_cast<QLineEdit*>(rec.widget);
    if (!e)
        return false;
    switch (msg)
    {
    case WM_SETTEXT:
    {
        const CString text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
        // Stored before setText, because that call runs the textChanged handler, and with it the
        // parent's EN_CHANGE code, before it returns.
        rec.text = text;
        if (e->text() != Q(text))
            e->setText(Q(text)); // EN_CHANGE follows, as on Windows
        *result = TRUE;
        return true;
    }
    case EM_SETSEL:
    {
        // A start of -1 removes the selection; an end of -1 selects to the end of the text.
        const int length = static_cast<int>(e->text().size());
        const int start = static_cast<int>(wParam);
        if (start < 0)
            e->deselect();
        else
        {
            // In "hello", start 2 and end -1 become setSelection(2, 3). An end before the start
            // gives a negative length, which Qt takes as a selection running backwards.
            const int from = std::min(start, length);
            const int to = lParam < 0 ? length : std::clamp(static_cast<int>(lParam), 0, length);
            e->setSelection(from, to - from);
        }
        *result = 0;
        return true;
    }
    case kEditReplaceSelection:
        // QLineEdit replaces the selection with the text, or inserts it at the caret when nothing
        // is selected.
        e->insert(Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : ""));
        *result = 0;
        return true;
    case EM_SETREADONLY:
        e->setReadOnly(wParam != 0);
        ShowEditReadOnly(e, wParam != 0);
        if (wParam)
            rec.style |= ES_READONLY;
        else
            rec.style &= ~ES_READONLY;
        *result = TRUE;
        return true;
    case EM_LIMITTEXT:
        // Zero lifts the limit. Larger values are cut to 0x7FFFFFFE first, so the conversion to
        // int cannot turn negative.
        e->setMaxLength(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE);
        *result = 0;
        return true;
    case EM_SETMARGINS:
    {
        // A side not named in wParam keeps its present margin, as do the top and the bottom.
        const QMargins old = e->textMargins();
        e->setTextMargins((wParam & EC_LEFTMARGIN) ? LOWORD(lParam) : old.left(), old.top(),
                          (wParam & EC_RIGHTMARGIN) ? HIWORD(lParam) : old.right(), old.bottom());
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

// ---- combo box
bool IsOwnerDrawnWithoutStrings(const WindowRecord& rec)
{
    // Such a combo box receives a bare value in lParam where others receive a string, so the
    // answer decides whether lParam may be read as a pointer to text.
    return (rec.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(rec.style & CBS_HASSTRINGS);
}

QWidget* CreateCombo(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    QComboBox* c = (rec.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
                       ? quarnet::afx::detail::NewOwnerDrawnCombo(rec, parent)
                       : new QComboBox(parent);
    // The two lowest style bits hold the combo box type; they are compared as a number, not tested
    // as flags.
    c->setEditable((rec.style & 0x3) == CBS_DROPDOWN);
    // The height a drop-down combo box is made with is that of its open list; the window itself is one line
    // high, as its rectangle then says.
    if ((rec.style & 0x3) != CBS_SIMPLE)
    {
        // Made 200 high with a closed height of 24 and rows of 17, the box shrinks to 24 and its
        // list shows (200 - 24) / 17 = 10 rows. A box made no taller than its closed height keeps
        // its rectangle.
        const int closed = std::max(c->sizeHint().height(), 1);
        const int open = rec.rect.bottom - rec.rect.top;
        if (open > closed)
        {
            rec.rect.bottom = rec.rect.top + closed;
            const int rows = std::max(c->fontMetrics().height() + 2, 1);
            c->setMaxVisibleItems(std::clamp((open - closed) / rows, 1, 100));
        }
    }
    // Qt emits activated for a user's choice and not for setCurrentIndex, which matches Windows: a
    // selection made by the program sends no CBN_SELCHANGE. The record's text is renewed first,
    // for parents that read it in the notification.
    QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c,
                     [h](int)
                     {
                         if (WindowRecord* r = Lookup(h))
                             if (auto* cb = qobject_cast<QComboBox*>(r->widget))
                                 r->text = C(cb->currentText());
                         NotifyCommand(h, CBN_SELCHANGE);
                         NotifyCommand(h, CBN_SELENDOK);
                     });
    if (c->isEditable())
    {
        // Typed text never becomes an entry of the list, and Enter in the edit reaches the message
        // loop as a key, where the combo box's owners see it (PreTranslateMessage).
        c->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(c->lineEdit(), &QLineEdit::returnPressed, c,
                         [h] { ::PostMessage(h, WM_KEYDOWN, VK_RETURN, 1); });
    }
    // Also runs when WM_SETTEXT puts new text into the edit, so the parent gets CBN_EDITCHANGE
    // then too.
    if (c->isEditable())
        QObject::connect(c, &QComboBox::editTextChanged, c,
                         [h](const QString& t)
                         {
                             if (WindowRecord* r = Lookup(h))
                                 r->text = C(t);
                             NotifyCommand(h, CBN_EDITCHANGE);
                         });
    return c;
}

// Changes that the program makes to the selection are wrapped in blockSignals, so the parent hears
// nothing of them; syncText then does what the handlers would have done for the record's text.
bool ComboProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* c = qobject_cast<QComboBox*>(rec.widget);
    if (!c)
        return false;
    const int count = c->count();
    // Goes through the signed type so that a wParam of -1 arrives as -1 and can mean "none" or "at
    // the end".
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    auto syncText = [&] { rec.text = C(c->currentText()); };
    switch (msg)
    {
    case CB_ADDSTRING:
    {
        // Owner-drawn items without strings: the value is the item's data, the text is empty.
        const bool dataOnly = IsOwnerDrawnWithoutStrings(rec);
        const QString s = dataOnly ? QString() : Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : "");
        int at = count;
        // Finds the place after all entries that sort before or equal to the new one, ignoring
        // case: adding "bee" to "Ant", "Bee" gives 2. This counts on the list being in order
        // already.
        if ((rec.style & CBS_SORT) && !dataOnly)
            for (at = 0; at < count && QString::compare(c->itemText(at), s, Qt::CaseInsensitive) <= 0; ++at)
            {
            }
        // Qt makes the first item of an empty list current by itself; the blocked signals and the
        // restored index hide that, as Windows selects nothing.
        c->blockSignals(true);
        const int keep = c->currentIndex();
        c->insertItem(at, s);
        if (dataOnly)
            c->setItemData(at, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(lParam)));
        // The selection stays with its item: with 2 selected, inserting at 1 makes it 3 and
        // inserting at 5 leaves it 2. No selection (-1) stays none.
        c->setCurrentIndex(keep >= at && keep >= 0 ? keep + 1 : keep);
        c->blockSignals(false);
        *result = at;
        return true;
    }
    case CB_INSERTSTRING:
    {
        const bool dataOnly = IsOwnerDrawnWithoutStrings(rec);
        // An index of -1, or one past the end, appends. CBS_SORT is not looked at here, since the
        // caller names the place.
        const int at = index < 0 || index > count ? count : index;
        c->blockSignals(true);
        c->insertItem(at, dataOnly ? QString() : Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : ""));
        if (dataOnly)
            c->setItemData(at, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(lParam)));
        c->blockSignals(false);
        *result = at;
        return true;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= count)
            *result = CB_ERR;
        else
        {
            c->removeItem(index);
            *result = c->count();
        }
        return true;
    case CB_RESETCONTENT:
        c->clear();
        // Without this the record would keep the text of an entry that no longer exists.
        syncText();
        *result = 0;
        return true;
    case CB_GETCOUNT:
        *result = count;
        return true;
    case CB_GETCURSEL:
        *result = c->currentIndex() < 0 ? CB_ERR : c->currentIndex();
        return true;
    // An index outside the list, -1 included, clears the selection and answers CB_ERR.
    case CB_SETCURSEL:
        c->blockSignals(true);
        c->setCurrentIndex(index >= 0 && index < count ? index : -1);
        c->blockSignals(false);
        syncText();
        *result = index >= 0 && index < count ? index : CB_ERR;
        return true;
    // Counts UTF-8 bytes without the terminating zero, the same number that CopyOut later reports
    // for CB_GETLBTEXT.
    case CB_GETLBTEXTLEN:
        *result = index >= 0 && index < count ? static_cast<LRESULT>(c->itemText(index).toUtf8().size()) : CB_ERR;
        return true;
    case CB_GETLBTEXT:
        *result = index >= 0 && index < count ? CopyOut(lParam, c->itemText(index)) : CB_ERR;
        return true;
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    {
        const QString s = Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : "");
        int found = CB_ERR;
        for (int k = 0; k < count; ++k)
        {
            // The search begins after the given index and wraps round, so that index comes last:
            // with 4 items and index 2 the order is 3, 0, 1, 2, and -1 starts at 0. In an empty
            // list the loop does not run, so nothing is divided by zero.
            const int i = (std::max(index, -1) + 1 + k) % count;
            // CB_FINDSTRINGEXACT wants the whole text and CB_SELECTSTRING only its beginning; both
            // ignore case.
            const bool match = msg == CB_FINDSTRINGEXACT ? QString::compare(c->itemText(i), s, Qt::CaseInsensitive) == 0
                                                         : c->itemText(i).startsWith(s, Qt::CaseInsensitive);
            if (match)
            {
                found = i;
                break;
            }
        }
        if (msg == CB_SELECTSTRING && found != CB_ERR)
        {
            c->blockSignals(true);
            c->setCurrentIndex(found);
            c->blockSignals(false);
            syncText();
        }
        *result = found;
        return true;
    }
    // An item that was given no data answers 0.
    case CB_GETITEMDATA:
        *result = index >= 0 && index < count ? static_cast<LRESULT>(c->itemData(index).toLongLong()) : CB_ERR;
        return true;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count)
            *result = CB_ERR;
        else
        {
            // Held as a 64-bit number, so a pointer kept as item data comes back whole.
            c->setItemData(index, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(lParam)));
            *result = 0;
        }
        return true;
    case WM_SETTEXT:
        rec.text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
        if (c->isEditable())
            c->setEditText(Q(rec.text));
        *result = TRUE;
        return true;
    default:
        return false;
    }
}

// ---- static
// A static's text is drawn in the colour its parent leaves in the DC of WM_CTLCOLORSTATIC, asked
// before every paint (the system's button text colour when the parent leaves it).
class StaticLabel : public QLabel
{
public:
    StaticLabel(HWND hwnd, const QString& text, QWidget* parent) : QLabel(text, parent), m_hwnd(hwnd) {}

    // The text to show; with path ellipsis, what fits of it.
    void SetShownText(const QString& text, bool pathEllipsis)
    {
        m_full = text;
        m_pathEllipsis = pathEllipsis;
        Elide();
    }

protected:
    // The shortened text depends on the width, so it is worked out again from m_full, which holds
    // the whole text; a wider label then shows more of it.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (m_pathEllipsis)
            Elide();
    }

    void paintEvent(QPaintEvent* event) override
    {
        COLORREF colour = GetSysColor(COLOR_BTNTEXT);
        // The parent gets a throwaway memory context with the default colour already set, so a
        // parent that does not touch the text colour leaves the default in place.
        if (HWND parent = ::GetParent(m_hwnd))
            if (HDC dc = ::CreateCompatibleDC(nullptr))
            {
                ::SetTextColor(dc, colour);
                ::SendMessage(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(m_hwnd));
                colour = ::GetTextColor(dc);
                ::DeleteDC(dc);
            }
        const QColor wanted(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        // setPalette asks for another paint, so it is called only when the colour differs;
        // otherwise each paint would bring on the next.
        if (palette().color(QPalette::WindowText) != wanted)
        {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, wanted);
            setPalette(p);
        }
        QLabel::paintEvent(event);
    }

private:
    void Elide()
    {
        // Cuts in the middle, so both the start of the path and the file name tend to stay
        // visible. A label without room yet counts as width 0.
        setText(m_pathEllipsis ? fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(0, contentsRect().width()))
                               : m_full);
    }

    HWND m_hwnd;
    QString m_full;
    bool m_pathEllipsis = false;
};

QWidget* CreateStatic(WindowRecord& rec, QWidget* parent)
{
    auto* label = new StaticLabel(rec.hwnd, Q(rec.text), parent);
    label->SetShownText(Q(rec.text), (rec.style & SS_PATHELLIPSIS) != 0);
    // The type is a number in the low five bits, so it is compared for equality. Types not handled
    // below keep QLabel's defaults: left, vertically centred, no wrapping.
    const DWORD align = rec.style & 0x1F; // the static's type
    if (align == SS_CENTER || align == SS_RIGHT)
    {
        label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignTop);
        label->setWordWrap(true);
    }
    else if (rec.style & SS_EDITCONTROL)
    {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

bool StaticProc(WindowRecord& rec, UINT msg, WPARAM, LPARAM lParam, LRESULT*)
{
    if (msg == WM_SETTEXT)
    {
        const QString text = Q(lParam ? reinterpret_cast<LPCTSTR>(lParam) : "");
        if (auto* s = dynamic_cast<StaticLabel*>(rec.widget))
            s->SetShownText(text, (rec.style & SS_PATHELLIPSIS) != 0);
        else if (auto* l = qobject_cast<QLabel*>(rec.widget))
            l->setText(text);
    }
    // False after WM_SETTEXT too, as in ButtonProc, so that the record also gets the text, the
    // full one and not the shortened one.
    return false;
}

// ---- up-down
struct UpDownData
{
    // The lower bound may be greater than the upper one, which turns the direction of the arrows
    // round; code that needs the smaller bound has to sort the two.
    int lower = 0;
    int upper = 100;
    int pos = 0;
    // Not owned, and it may be destroyed before the up-down; it is tested with IsWindow or Lookup
    // before it is used.
    HWND buddy = nullptr;
};

// Makes the data on first use. The cast is unchecked, so this is only for records of the up-down
// class; scroll bars keep another type in the same field.
UpDownData& UD(WindowRecord& rec)
{
    if (!rec.controlData)
        rec.controlData = std::make_shared<UpDownData>();
    return *static_cast<UpDownData*>(rec.controlData.get());
}

// Does nothing without UDS_SETBUDDYINT or a living buddy. When the buddy is an edit, a changed
// text sends EN_CHANGE to its parent from within this call.
void SetBuddyText(WindowRecord& rec)
{
    UpDownData& d = UD(rec);
    if ((rec.style & UDS_SETBUDDYINT) && IsWindow(d.buddy))
    {
        CString s;
        s.Format("%d", d.pos);
        SetWindowText(d.buddy, s);
    }
}

// std::clamp needs its bounds in order, and the range may run backwards: with lower 10 and upper
// 0, a position of 12 gives 10.
int ClampPos(const UpDownData& d, int pos)
{
    return std::clamp(pos, std::min(d.lower, d.upper), std::max(d.lower, d.upper));
}

// Stacks two arrow buttons in a plain widget; both call PressUpDown with the handle, so a click
// and a call from code take the same path.
QWidget* CreateUpDown(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(w);
    auto* down = new QToolButton(w);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    layout->addWidget(up);
    layout->addWidget(down);
    QObject::connect(up, &QToolButton::clicked, w, [h] { quarnet::afx::PressUpDown(h, +1); });
    QObject::connect(down, &QToolButton::clicked, w, [h] { quarnet::afx::PressUpDown(h, -1); });
    UpDownData& d = UD(rec);
    // This window is already the last of its parent's children here, hence size - 2: in label,
    // edit, up-down the buddy is the edit.
    if ((rec.style & UDS_AUTOBUDDY) && rec.parent)
    {
        // The buddy is the window created just before this one.
        if (WindowRecord* p = Lookup(rec.parent); p && p->children.size() >= 2)
            d.buddy = p->children[p->children.size() - 2];
    }
    return w;
}

// Places the up-down against the outside of its buddy, at the buddy's height. For a buddy from 50
// to 110 and a width of 16, UDS_ALIGNRIGHT gives x = 110 and UDS_ALIGNLEFT x = 34. Without a buddy
// or an alignment style it stays where it is.
void AlignToBuddy(WindowRecord& rec)
{
    UpDownData& d = UD(rec);
    WindowRecord* b = Lookup(d.buddy);
    if (!b || !(rec.style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    const int w = rec.rect.right - rec.rect.left > 0 ? rec.rect.right - rec.rect.left : 16;
    const int x = (rec.style & UDS_ALIGNRIGHT) ? b->rect.right : b->rect.left - w;
    SetWindowPos(rec.hwnd, nullptr, x, b->rect.top, w, b->rect.bottom - b->rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool UpDownProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UpDownData& d = UD(rec);
    switch (msg)
    {
    case WM_CREATE:
        AlignToBuddy(rec);
        return false;
    case UDM_SETRANGE:
        // The upper bound is in the low word and the lower one in the high word. The cast to short
        // keeps the sign, so 0xFFFF means -1.
        d.upper = static_cast<short>(LOWORD(lParam));
        d.lower = static_cast<short>(HIWORD(lParam));
        d.pos = ClampPos(d, d.pos);
        *result = 0;
        return true;
    case UDM_GETRANGE:
        *result = MAKELONG(static_cast<WORD>(d.upper), static_cast<WORD>(d.lower));
        return true;
    case UDM_SETRANGE32:
        d.lower = static_cast<int>(wParam);
        d.upper = static_cast<int>(lParam);
        d.pos = ClampPos(d, d.pos);
        *result = 0;
        return true;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = d.lower;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = d.upper;
        *result = 0;
        return true;
    case UDM_SETPOS:
    case UDM_SETPOS32:
    {
        const int old = d.pos;
        // UDM_SETPOS carries a signed 16-bit position in the low word, UDM_SETPOS32 a whole int.
        // The answer is the position before the change.
        d.pos = ClampPos(d, msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam));
        SetBuddyText(rec);
        *result = old;
        return true;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32:
    {
        // With a buddy that shows the number, the buddy's text is the position (the user may have typed it).
        bool error = false;
        if ((rec.style & UDS_SETBUDDYINT) && IsWindow(d.buddy))
        {
            BOOL ok = FALSE;
            CWnd* parent = CWnd::FromHandle(rec.parent);
            const int v = parent ? static_cast<int>(parent->GetDlgItemInt(GetDlgCtrlID(d.buddy), &ok, TRUE)) : 0;
            // A typed number counts only inside the range: with 0 to 100 and "150" in the buddy,
            // clamping gives 100, which differs, so the old position stays and an error is
            // reported.
            if (ok && v == ClampPos(d, v))
                d.pos = v;
            else
                error = true;
        }
        // The 32-bit form reports the error through lParam, which may be null; the 16-bit form
        // puts it in the high word, above the position.
        if (msg == UDM_GETPOS32)
        {
            if (lParam)
                *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            *result = d.pos;
        }
        else
            *result = MAKELONG(static_cast<WORD>(d.pos), error ? 1 : 0);
        return true;
    }
    case UDM_SETBUDDY:
    {
        const HWND old = d.buddy;
        d.buddy = reinterpret_cast<HWND>(wParam);
        AlignToBuddy(rec);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
    }
    case UDM_GETBUDDY:
        *result = reinterpret_cast<LRESULT>(IsWindow(d.buddy) ? d.buddy : nullptr);
        return true;
    default:
        return false;
    }
}

// ---- scroll bar: Windows' range (nMin .. nMax with a page of nPage) over Qt's (minimum .. the thumb's last
// position, a page step of nPage).
struct ScrollBarData
{
    int min = 0;
    // The last value of the range, itself included. It is not the last position of the thumb when
    // a page is set; ScrollLimit works that out.
    int max = 100;
    UINT page = 0;
};

// Made on first use like the up-down's data, and for scroll bar records only, because the cast is
// unchecked.
ScrollBarData& SBD(WindowRecord& rec)
{
    if (!rec.controlData)
        rec.controlData = std::make_shared<ScrollBarData>();
    return *static_cast<ScrollBarData*>(rec.controlData.get());
}

// The thumb's last position: the range's end less the page (a page wider than the range leaves none).
int ScrollLimit(const ScrollBarData& d)
{
    if (d.page == 0)
        return std::max(d.min, d.max);
    // With 0 to 99 and a page of 10 the limit is 99 - 10 + 1 = 90, where the page shows 90 to 99.
    // The wide type keeps a large unsigned page from overflowing.
    const long long limit = static_cast<long long>(d.max) - static_cast<long long>(d.page) + 1;
    return static_cast<int>(std::clamp<long long>(limit, d.min, std::max(d.min, d.max)));
}

// Carries the Windows range over to the Qt bar and must be called after each change to
// ScrollBarData. Signals are held back, since setRange may move the value, and the former blocking
// state is put back afterwards.
void ApplyScrollRange(WindowRecord& rec)
{
    auto* bar = qobject_cast<QScrollBar*>(rec.widget);
    if (!bar)
        return;
    const ScrollBarData& d = SBD(rec);
    const bool was = bar->blockSignals(true);
    bar->setRange(d.min, ScrollLimit(d));
    // An unset page of 0 still steps by 1 in Qt.
    bar->setPageStep(static_cast<int>(std::clamp<UINT>(d.page, 1, INT_MAX)));
    bar->blockSignals(was);
}

// The clicks on a scroll bar's arrows, track and ends (Home, End): the toolkit's actions and the codes
// the parent hears.
struct ScrollAction
{
    QAbstractSlider::SliderAction action;
    UINT code;
};
// Read in both directions: CreateScrollBar looks up the code for an action, MoveScrollBar the
// action for a code.
constexpr ScrollAction kScrollActions[] = {
    {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN}, {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
    {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},   {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
    {QAbstractSlider::SliderToMinimum, SB_TOP},          {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
};

// The position has only 16 bits in the message, so 70000 arrives as 4464; SBM_GETSCROLLINFO gives
// it in full. The record is looked up for each message, as the parent may have destroyed the bar
// in answer to the one before.
void SendScroll(HWND h, int code, int pos)
{
    WindowRecord* rec = Lookup(h);
    if (!rec || !rec->parent)
        return;
    const UINT msg = (rec->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(rec->parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(h));
}

QWidget* CreateScrollBar(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* bar = new QScrollBar((rec.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    // A scroll bar never takes the keyboard from the window it scrolls.
    bar->setFocusPolicy(Qt::NoFocus);
    // The same range as a fresh ScrollBarData has.
    bar->setRange(0, 100);
    // Qt emits this signal once the slider position has changed but before the value follows, so a
    // drag is reported from sliderPosition.
    QObject::connect(bar, &QScrollBar::actionTriggered, bar,
                     [h, bar](int action)
                     {
                         if (action == QAbstractSlider::SliderMove)
                             SendScroll(h, SB_THUMBTRACK, bar->sliderPosition());
                         for (const ScrollAction& known : kScrollActions)
                             if (known.action == action)
                                 SendScroll(h, static_cast<int>(known.code), 0);
                     });
    // Letting the thumb go reports its final position first and then the end of scrolling.
    QObject::connect(bar, &QScrollBar::sliderReleased, bar,
                     [h, bar]
                     {
                         SendScroll(h, SB_THUMBPOSITION, bar->sliderPosition());
                         SendScroll(h, SB_ENDSCROLL, 0);
                     });
    return bar;
}

bool ScrollBarProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* bar = qobject_cast<QScrollBar*>(rec.widget);
    ScrollBarData& d = SBD(rec);
    switch (msg)
    {
    // Answers the position before the change.
    case SBM_SETPOS:
    {
        *result = bar ? bar->value() : 0;
        if (bar)
        {
            const bool was = bar->blockSignals(true);
            bar->setValue(static_cast<int>(wParam)); // clamped to the thumb's travel, as Windows does
            bar->blockSignals(was);
        }
        return true;
    }
    case SBM_GETPOS:
        *result = bar ? bar->value() : 0;
        return true;
    // The page set earlier stays in force and goes into the new limit.
    case SBM_SETRANGE:
        d.min = static_cast<int>(wParam);
        d.max = static_cast<int>(lParam);
        ApplyScrollRange(rec);
        *result = bar ? bar->value() : 0;
        return true;
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = d.min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = d.max;
        *result = 0;
        return true;
    case SBM_SETSCROLLINFO:
    {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (info)
        {
            if (info->fMask & SIF_RANGE)
            {
                d.min = info->nMin;
                d.max = info->nMax;
            }
            if (info->fMask & SIF_PAGE)
                d.page = info->nPage;
            // Range and page go in before the position, because setValue cuts to the range in
            // force: going from 0..100 to 0..500 with position 300 would otherwise stop at 100.
            ApplyScrollRange(rec);
            if (bar && (info->fMask & SIF_POS))
            {
                const bool was = bar->blockSignals(true);
                bar->setValue(info->nPos);
                bar->blockSignals(was);
            }
            // A page that covers the range leaves nothing to scroll and disables the bar: 0 to 99
            // with a page of 100 has the limit 0, equal to its minimum.
            if (bar)
                bar->setEnabled(ScrollLimit(d) > d.min);
        }
        *result = bar ? bar->value() : 0;
        return true;
    }
    case SBM_GETSCROLLINFO:
    {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info)
        {
            *result = FALSE;
            return true;
        }
        // Only the fields named in fMask are written; the others keep what the caller had in them.
        if (info->fMask & SIF_RANGE)
        {
            info->nMin = d.min;
            info->nMax = d.max;
        }
        if (info->fMask & SIF_PAGE)
            info->nPage = d.page;
        if (info->fMask & SIF_POS)
            info->nPos = bar ? bar->value() : 0;
        if (info->fMask & SIF_TRACKPOS)
            info->nTrackPos = bar ? bar->sliderPosition() : 0;
        *result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

// Enters for each class its create function, its procedure and a factory for the matching CWnd
// subclass.
bool RegisterAll()
{
    using quarnet::afx::detail::RegisterWindowClass;
    RegisterWindowClass("Button",
                        WindowClass{CreateButton, ButtonProc, [] { return static_cast<CWnd*>(new CButton); }});
    RegisterWindowClass("Edit", WindowClass{CreateEdit, EditProc, [] { return static_cast<CWnd*>(new CEdit); }});
    RegisterWindowClass("ComboBox",
                        WindowClass{CreateCombo, ComboProc, [] { return static_cast<CWnd*>(new CComboBox); }});
    RegisterWindowClass("Static",
                        WindowClass{CreateStatic, StaticProc, [] { return static_cast<CWnd*>(new CStatic); }});
    RegisterWindowClass(UPDOWN_CLASS,
                        WindowClass{CreateUpDown, UpDownProc, [] { return static_cast<CWnd*>(new CSpinButtonCtrl); }});
    RegisterWindowClass(WC_SCROLLBAR,
                        WindowClass{CreateScrollBar, ScrollBarProc, [] { return static_cast<CWnd*>(new CScrollBar); }});
    return true;
}
const bool g_registered = RegisterAll();
} // namespace

namespace quarnet::afx
{
// RegisterAll runs during static initialisation and once more at the first call here, so entering
// a class name twice has to be acceptable to RegisterWindowClass.
void RegisterControlClasses()
{
    static const bool once = RegisterAll();
    (void)once;
    (void)g_registered;
}

// One press of an arrow: take up the typed number, ask the parent, move within the range, show the
// number in the buddy, then tell the parent with WM_VSCROLL. The record is looked up again after
// each step that runs other code, since that code may destroy the window.
void PressUpDown(HWND upDown, int delta)
{
    WindowRecord* rec = Lookup(upDown);
    if (!rec || rec->className.CompareNoCase(UPDOWN_CLASS) != 0)
        return;
    UpDownData& d = UD(*rec);
    SendMessage(upDown, UDM_GETPOS32, 0, 0); // take up what the user typed into the buddy
    rec = Lookup(upDown);
    if (!rec)
        return;
    // Up moves towards the upper bound, whichever way the range runs.
    const int step = d.upper >= d.lower ? delta : -delta;
    // Sent before anything changes: iPos is still the old position, and the parent may write
    // another iDelta or refuse with a nonzero answer.
    NMUPDOWN nm{};
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = d.pos;
    nm.iDelta = step;
    if (NotifyParent(upDown, nm.hdr) != 0)
        return; // the parent refused the change
    rec = Lookup(upDown);
    if (!rec)
        return;
    // Uses the delta from the notification and not step, so a change by the parent takes effect.
    int target = d.pos + nm.iDelta;
    if (rec->style & UDS_WRAP)
    {
        // With UDS_WRAP, going past one end lands on the other: in 0 to 100, a step up from 100
        // gives 101 and so 0.
        const int lo = std::min(d.lower, d.upper), hi = std::max(d.lower, d.upper);
        if (target > hi)
            target = lo;
        else if (target < lo)
            target = hi;
    }
    // Without wrapping this holds the position at the end of the range. It also renews the buddy
    // before the parent hears WM_VSCROLL, so the parent finds the new number there.
    d.pos = ClampPos(d, target);
    SetBuddyText(*rec);
    if (rec->parent)
        SendMessage(rec->parent, WM_VSCROLL, MAKEWPARAM(4 /* SB_THUMBPOSITION */, d.pos),
                    reinterpret_cast<LPARAM>(upDown));
}

// Moves the bar as a user would, so the handlers from CreateScrollBar run and the parent gets its
// messages, unlike with SBM_SETPOS. Codes that are neither thumb codes nor in the table do
// nothing.
void MoveScrollBar(HWND scrollBar, UINT code, int pos)
{
    WindowRecord* rec = Lookup(scrollBar);
    auto* bar = rec ? qobject_cast<QScrollBar*>(rec->widget) : nullptr;
    if (!bar)
        return;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
    {
        // Pressed on the thumb, dragged and let go, as the mouse does it.
        bar->setSliderDown(true);
        // A position that differs from the present one sends SB_THUMBTRACK; releasing the slider
        // then sends SB_THUMBPOSITION and SB_ENDSCROLL.
        bar->setSliderPosition(pos);
        bar->setSliderDown(false);
        return;
    }
    for (const ScrollAction& known : kScrollActions)
        if (known.code == code)
            bar->triggerAction(known.action);
}
} // namespace quarnet::afx

// ---- the classes' Create members
BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_BUTTON, lpszCaption, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_EDIT, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_COMBOBOX, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Asks for the length first, because CB_GETLBTEXT writes without knowing the size of the buffer. A
// text of 3 bytes gets a buffer of 4 for the terminating zero, which is then cut off. An index
// outside the list empties s.
void CComboBox::GetLBText(int i, CString& s) const
{
    const LRESULT n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    if (n == CB_ERR)
    {
        s.Empty();
        return;
    }
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(n));
    s = buf;
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_STATIC, lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_SCROLLBAR, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Reads range and page back and uses the same formula as the bar itself, so the answer matches how
// far the thumb can go.
int CScrollBar::GetScrollLimit() const
{
    SCROLLINFO info;
    GetScrollInfo(&info, SIF_RANGE | SIF_PAGE);
    ScrollBarData d;
    d.min = info.nMin;
    d.max = info.nMax;
    d.page = info.nPage;
    return ScrollLimit(d);
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
