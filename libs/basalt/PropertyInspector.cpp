#include "basalt/PropertyInspector.h"

#include "afx/Messages.h"
#include "basalt/Prop.h"

#include <algorithm>

namespace quarnet
{
int CPropertyInspector::Styler::GetSize(int index)
{
    return index == kNameColumnShare ? 40 : 0;
}

long CPropertyInspector::Styler::GetLong(int)
{
    return 0;
}

bool CPropertyInspector::Styler::GetBool(int)
{
    return false;
}

CPropertyInspector::CPropertyInspector() = default;
CPropertyInspector::~CPropertyInspector() = default;

BOOL CPropertyInspector::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CListCtrl::Create(style | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, rect, parent, id))
        return FALSE;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    InsertColumn(0, "Property", LVCFMT_LEFT, 80);
    InsertColumn(1, "Value", LVCFMT_LEFT, 120);
    LayoutColumns();
    return TRUE;
}

void CPropertyInspector::SetActiveProperty(IPropComposite* composite)
{
    m_composite = composite;
    if (!GetSafeHwnd())
        return;
    DeleteAllItems();
    if (!composite)
        return;
    int row = 0;
    for (int i = 0; i < composite->GetSubPropCount(); ++i)
    {
        IProp* child = composite->GetSubProp(i);
        if (!child || !child->IsVisible())
            continue;
        InsertItem(row, child->GetDisplayName());
        SetItemText(row, 1, child->GetDisplayValue());
        ++row;
    }
}

int CPropertyInspector::RefreshValues()
{
    if (!GetSafeHwnd() || !m_composite)
        return 0;
    int row = 0;
    int changed = 0;
    for (int i = 0; i < m_composite->GetSubPropCount() && row < GetItemCount(); ++i)
    {
        IProp* child = m_composite->GetSubProp(i);
        if (!child || !child->IsVisible())
            continue;
        const CString name = child->GetDisplayName();
        const CString value = child->GetDisplayValue();
        bool differs = false;
        if (GetItemText(row, 0) != name)
        {
            SetItemText(row, 0, name);
            differs = true;
        }
        if (GetItemText(row, 1) != value)
        {
            SetItemText(row, 1, value);
            differs = true;
        }
        changed += differs ? 1 : 0;
        ++row;
    }
    return changed;
}

CSize CPropertyInspector::ApproximateViewRect(int count) const
{
    if (!GetSafeHwnd())
        return CSize(0, 0);
    const LRESULT answer = SendMessage(LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(std::max(0, count)),
                                       MAKELPARAM(-1, -1));
    return CSize(static_cast<int>(LOWORD(answer)), static_cast<int>(HIWORD(answer)));
}

void CPropertyInspector::LayoutColumns()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    Styler* styler = m_styler ? m_styler : &m_defaultStyler;
    const int share = std::clamp(styler->GetSize(Styler::kNameColumnShare), 10, 90);
    const int width = std::max(0, client.Width());
    const int name = width * share / 100;
    SetColumnWidth(0, name);
    SetColumnWidth(1, width - name);
}

BOOL CPropertyInspector::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const BOOL handled = CListCtrl::OnWndMsg(message, wParam, lParam, pResult);
    if (message == WM_SIZE)
        LayoutColumns();
    return handled;
}
} // namespace quarnet
