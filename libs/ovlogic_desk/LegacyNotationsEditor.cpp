/*
 * Shows a pair of notations as a flat tree and writes changes back to the edited half. m_rows
 * holds the field name of each row, empty for the free text, and each tree item carries its index
 * there, which is how a tree message finds its field. Rebuild derives both from the pair. A
 * finished label edit goes through OnChildNotify to EditValue, a menu command through OnCmdMsg to
 * EditLabel or ResetValue, and IsEditable guards each of these ways. The preview window only
 * paints lines that SetNotations copied.
 */
#include "ovlogic_desk/LegacyNotationsEditor.h"

#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/LegacyNotations.h"

#include <algorithm>

namespace quarnet
{
namespace
{
CString TextCaption()
{
    return TranslateText("OVL0001", "Text");
}

// The caption of a row: the field's name, or the free text's caption.
CString Caption(const CString& field)
{
    // OnChildNotify strips this same caption from an edited label, so display and parsing must go
    // on sharing it.
    return field.IsEmpty() ? TextCaption() : field;
}
} // namespace

BEGIN_MESSAGE_MAP(CLegacyNotationsEditor, CTreeCtrl)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CLegacyNotationsEditor::CLegacyNotationsEditor() = default;
CLegacyNotationsEditor::~CLegacyNotationsEditor() = default;

BOOL CLegacyNotationsEditor::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Without TVS_EDITLABELS the tree opens no label editor, and EditLabel would do nothing.
    // TVS_SHOWSELALWAYS keeps the selected row marked while the focus is elsewhere.
    return CTreeCtrl::Create(style | TVS_EDITLABELS | TVS_SHOWSELALWAYS, rect, parent, id);
}

CString CLegacyNotationsEditor::RowText(const CString& caption, const CString& value)
{
    return caption + ": " + value;
}

void CLegacyNotationsEditor::Load(int /*flags*/, const CLegacyNotationsPair& pair, const CLegacyNotationsPair&)
{
    // This has to come before m_pair changes: ending the edit writes through m_pair, so the typed
    // text still reaches the old pair.
    EndLabelEdit();
    m_pair = pair;
    Rebuild();
}

void CLegacyNotationsEditor::EndLabelEdit()
{
    // FALSE keeps the typed text instead of cancelling. SendMessage returns only after the tree
    // has sent TVN_ENDLABELEDIT, so the value of an open edit is stored by then.
    if (m_hWnd)
        SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
}

void CLegacyNotationsEditor::Rebuild()
{
    // The rows may stand for other fields afterwards: an open edit ends on the row it began on.
    EndLabelEdit();
    m_rows.clear();
    const CLegacyNotations* inherited = m_pair.GetInherited();
    const CLegacyNotations* edited = m_pair.GetEdited();
    // The set's fields in its order, then the image's own fields the set does not have.
    if (inherited)
        for (int i = 0; i < inherited->GetFieldCount(); ++i)
            m_rows.push_back(inherited->GetField(i).name);
    // A name found in both halves gets one row, at the set's position. A set with A and B under an
    // image with B and C gives A, B, C and then the free text.
    if (edited)
        for (int i = 0; i < edited->GetFieldCount(); ++i)
            if (std::find(m_rows.begin(), m_rows.end(), edited->GetField(i).name) == m_rows.end())
                m_rows.push_back(edited->GetField(i).name);
    // The empty name stands for the free text and comes last. With neither half there are no rows,
    // and the tree ends up empty.
    if (inherited || edited)
        m_rows.push_back(CString());
    // The row list is kept current without a window too; only the tree items need one.
    if (!m_hWnd)
        return;
    std::vector<CString> texts;
    texts.reserve(m_rows.size());
    for (const CString& field : m_rows)
    {
        CString value;
        // An own field hides the set's value even when it is empty, because FindField asks whether
        // it exists. The free text has no such mark, so an empty one falls back to the set's.
        if (field.IsEmpty())
            value = edited && !edited->GetValue().IsEmpty() ? edited->GetValue()
                                                            : (inherited ? inherited->GetValue() : CString());
        else if (edited && edited->FindField(field) >= 0)
            value = edited->GetFieldValue(field);
        else if (inherited)
            value = inherited->GetFieldValue(field);
        texts.push_back(RowText(Caption(field), value));
    }
    // As many rows as on show (the next picture of a folder under the same set, mostly): the rows
    // stay, and only a text that changed is set, so an unchanged tree is not laid out again.
    std::vector<HTREEITEM> items;
    // Stops at one item more than there are texts, which is enough to see that the counts differ.
    // With 3 texts and 10 items it collects 4, and the tree is filled anew.
    for (HTREEITEM item = GetRootItem(); item && items.size() <= texts.size(); item = GetNextSiblingItem(item))
        items.push_back(item);
    if (items.size() == texts.size())
    {
        for (size_t row = 0; row < texts.size(); ++row)
        {
            if (GetItemText(items[row]) != texts[row])
                SetItemText(items[row], texts[row]);
            if (GetItemData(items[row]) != row)
                SetItemData(items[row], row);
        }
        return;
    }
    DeleteAllItems();
    for (size_t row = 0; row < texts.size(); ++row)
    {
        HTREEITEM item = InsertItem(texts[row]);
        // The index into m_rows that GetRowField reads back.
        SetItemData(item, row);
    }
}

// Success is returned apart from the field because an empty field is a valid answer, the free
// text's row.
bool CLegacyNotationsEditor::GetRowField(HTREEITEM item, CString& field) const
{
    if (!item)
        return false;
    const DWORD_PTR row = GetItemData(item);
    // Rebuild refills m_rows before it touches the tree, so an item can for a while carry an index
    // past the end.
    if (row >= m_rows.size())
        return false;
    field = m_rows[row];
    return true;
}

HTREEITEM CLegacyNotationsEditor::FindRow(const CString& field) const
{
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
    {
        CString own;
        if (GetRowField(item, own) && own == field)
            return item;
    }
    return nullptr;
}

bool CLegacyNotationsEditor::IsEditable(const CString& field) const
{
    const CLegacyNotations* edited = m_pair.GetEdited();
    if (!edited || edited->GetMode() == CLegacyNotations::modePreview)
        return false;
    // The free text can be read-only by itself while the named fields stay editable.
    return !(field.IsEmpty() && edited->IsValueReadOnly());
}

bool CLegacyNotationsEditor::EditValue(const CString& field, const CString& value)
{
    if (!IsEditable(field))
        return false;
    CLegacyNotations* edited = m_pair.GetEdited();
    if (field.IsEmpty())
        edited->SetValue(value);
    else
        edited->SetFieldValue(field, value);
    // One row changes, so its text is set in place and the tree keeps its items and selection.
    if (HTREEITEM item = FindRow(field))
        SetItemText(item, RowText(Caption(field), value));
    return true;
}

bool CLegacyNotationsEditor::ResetValue(const CString& field)
{
    if (!IsEditable(field))
        return false;
    CLegacyNotations* edited = m_pair.GetEdited();
    if (field.IsEmpty())
        edited->SetValue(CString());
    else
        edited->RemoveField(field);
    // Needs a full rebuild: a field the set does not have loses its row, and for others the set's
    // value has to be looked up again.
    Rebuild();
    return true;
}

void CLegacyNotationsEditor::CheckDisplayMode()
{
    bool mayRefresh = false;
    OnEditorEvent(e_MayRefreshDisplay, mayRefresh);
    if (mayRefresh)
        Rebuild();
}

// The base leaves the answer as it came, so CheckDisplayMode rebuilds only where an override sets
// it to true.
void CLegacyNotationsEditor::OnEditorEvent(int, bool&) {}

// Receives the tree's own notifications, reflected by the parent window. TRUE means handled here,
// with *pResult as the reply to the tree.
BOOL CLegacyNotationsEditor::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_NOTIFY)
        return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
    // NMHDR comes first in notification structures, so hdr.code can be read before the kind is
    // known. The item part is used only for the two label edit codes.
    auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
    CString field;
    if (info->hdr.code == TVN_BEGINLABELEDIT)
    {
        // TRUE refuses the edit.
        *pResult = !GetRowField(info->item.hItem, field) || !IsEditable(field);
        return TRUE;
    }
    if (info->hdr.code == TVN_ENDLABELEDIT)
    {
        *pResult = FALSE; // the row's text is set here, not by the tree
        // The text is null when the edit was cancelled, and then nothing is stored.
        if (info->item.pszText && GetRowField(info->item.hItem, field))
        {
            CString value(info->item.pszText);
            // The label editor starts from the whole row; what follows the caption is the value.
            const CString prefix = Caption(field) + ":";
            // The caption may be kept or typed over: for the row "Place", both "Place: Roof" and
            // "Roof" give "Roof", as Trim takes the space after the colon.
            if (value.Left(prefix.GetLength()) == prefix)
                value = value.Mid(prefix.GetLength());
            value.Trim();
            EditValue(field, value);
        }
        return TRUE;
    }
    return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

void CLegacyNotationsEditor::PrepareContextMenu(CMenu& menu)
{
    menu.AppendMenu(MF_STRING, ID_NOTATIONS_EDIT, TranslateText("OVL0002", "Edit"));
    menu.AppendMenu(MF_STRING, ID_NOTATIONS_RESET, TranslateText("OVL0003", "Reset to the Set's Value"));
}

void CLegacyNotationsEditor::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    PrepareContextMenu(menu);
    CString field;
    // Both commands act on the selected row, not on the one under the pointer. With no selection
    // they are grayed.
    const bool editable = GetRowField(GetSelectedItem(), field) && IsEditable(field);
    menu.EnableMenuItem(ID_NOTATIONS_EDIT, MF_BYCOMMAND | (editable ? MF_ENABLED : MF_GRAYED));
    menu.EnableMenuItem(ID_NOTATIONS_RESET, MF_BYCOMMAND | (editable ? MF_ENABLED : MF_GRAYED));
    // Windows sends (-1, -1) when the menu is opened from the keyboard, so there is no pointer
    // position to use.
    if (point.x == -1 && point.y == -1)
    {
        CRect rect;
        GetWindowRect(&rect);
        point = rect.TopLeft();
    }
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

BOOL CLegacyNotationsEditor::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nCode == CN_COMMAND && !pExtra && (nID == ID_NOTATIONS_EDIT || nID == ID_NOTATIONS_RESET))
    {
        HTREEITEM item = GetSelectedItem();
        CString field;
        if (GetRowField(item, field))
        {
            // Neither branch has to ask IsEditable: EditLabel raises TVN_BEGINLABELEDIT, where it
            // is asked, and ResetValue asks it itself.
            if (nID == ID_NOTATIONS_EDIT)
                EditLabel(item);
            else
                ResetValue(field);
        }
        // Handled even without a selected row, so the command does not travel on to other targets.
        return TRUE;
    }
    return CTreeCtrl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- preview

BEGIN_MESSAGE_MAP(CLegacyNotationsPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLegacyNotationsPreviewWnd::CLegacyNotationsPreviewWnd(double scale) : m_scale(scale > 0 ? scale : 1.0) {}
CLegacyNotationsPreviewWnd::~CLegacyNotationsPreviewWnd() = default;

BOOL CLegacyNotationsPreviewWnd::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(exStyle, "OvNotationsPreview", "", style, rect, parent, id);
}

void CLegacyNotationsPreviewWnd::SetNotations(const CLegacyNotations& notations)
{
    // The lines are copies, so the notations need not outlive this call; later changes to them
    // show only after another call.
    m_lines.clear();
    for (int i = 0; i < notations.GetFieldCount(); ++i)
        m_lines.push_back(CLegacyNotationsEditor::RowText(notations.GetField(i).name, notations.GetField(i).value));
    if (!notations.GetValue().IsEmpty())
        m_lines.push_back(CLegacyNotationsEditor::RowText(TextCaption(), notations.GetValue()));
    if (m_hWnd)
        Invalidate();
}

BOOL CLegacyNotationsPreviewWnd::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing it first would only add flicker.
    return TRUE;
}

void CLegacyNotationsPreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // Cut to whole pixels: a scale of 1.3 gives 20.8, so lines are 20 apart.
    const int lineHeight = static_cast<int>(16 * m_scale);
    CRect line(client.left + 4, client.top + 2, client.right - 4, client.top + 2 + lineHeight);
    for (const CString& text : m_lines)
    {
        // DT_NOPREFIX shows an ampersand in a value as it is instead of underlining the next
        // letter.
        dc.DrawText(text, &line, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        line.OffsetRect(0, lineHeight);
    }
}
} // namespace quarnet
