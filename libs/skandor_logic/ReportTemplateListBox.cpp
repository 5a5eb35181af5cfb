/*
 * Keeps a vector of templates and the rows of a list box in step, so a row number is also an index
 * into the vector. Changes go into both at the same place, which needs a box without the LBS_SORT
 * style. Without a window only the vector changes and nothing counts as selected. Windows sends no
 * LBN_SELCHANGE for a selection made by code, so Select and DeleteTemplate tell the sink
 * themselves, while the user's clicks come in through OnChildNotify.
 */
#include "skandor_logic/ReportTemplateListBox.h"

#include "afx/Messages.h"
#include "skandor_logic/ReportTemplate.h"

#include <algorithm>

namespace quarnet
{
namespace
{
bool TemplateListNameLess(const CRefcountPtr<CReportTemplate>& a, const CRefcountPtr<CReportTemplate>& b)
{
    return a->GetName().CompareNoCase(b->GetName()) < 0;
}
} // namespace

void CReportTemplateListBox::LoadTemplates(const std::vector<CRefcountPtr<CReportTemplate>>& templates)
{
    m_templates.clear();
    // Nulls and second entries for the same file are dropped. The sink is not told that the
    // selection is gone.
    for (const auto& reportTemplate : templates)
        if (reportTemplate && IndexOf(reportTemplate) < 0)
            m_templates.push_back(reportTemplate);
    std::stable_sort(m_templates.begin(), m_templates.end(), TemplateListNameLess);
    if (GetSafeHwnd())
    {
        ResetContent();
        for (const auto& reportTemplate : m_templates)
            AddString(reportTemplate->GetName());
    }
}

// Compares the path too, so a template object read again from the same file is found.
int CReportTemplateListBox::IndexOf(const CReportTemplate* reportTemplate) const
{
    if (!reportTemplate)
        return -1;
    for (size_t i = 0; i < m_templates.size(); ++i)
        if (m_templates[i] == reportTemplate || m_templates[i]->GetPath() == reportTemplate->GetPath())
            return int(i);
    return -1;
}

void CReportTemplateListBox::Select(int index)
{
    if (GetSafeHwnd())
        SetCurSel(index);
    TellSelection();
}

void CReportTemplateListBox::TellSelection()
{
    if (!m_sink)
        return;
    // This reference keeps the template alive should the sink take it out of the list.
    CRefcountPtr<CReportTemplate> selected;
    GetSelectedTempate(selected);
    m_sink->OnTemplateSelectionChanged(selected);
}

BOOL CReportTemplateListBox::SelectTemplate(const CReportTemplate* reportTemplate)
{
    const int index = IndexOf(reportTemplate);
    if (index < 0)
        return FALSE;
    Select(index);
    return TRUE;
}

BOOL CReportTemplateListBox::SelectDefaultTemplate()
{
    if (m_templates.empty())
        return FALSE;
    int index = 0;
    // Without a match row 0 stays. Alpha, STANDARD, Zeta gives row 1, since case is ignored; of
    // several matches the last one wins.
    for (size_t i = 0; i < m_templates.size(); ++i)
        if (m_templates[i]->GetName().CompareNoCase(kDefaultTemplateName) == 0)
            index = int(i);
    Select(index);
    return TRUE;
}

int CReportTemplateListBox::GetSelectedTempate(CRefcountPtr<CReportTemplate>& selected) const
{
    selected = nullptr;
    const int index = GetSafeHwnd() ? GetCurSel() : -1;
    if (index < 0 || size_t(index) >= m_templates.size())
        return 0;
    selected = m_templates[size_t(index)];
    return 1;
}

int CReportTemplateListBox::AddTemplate(CReportTemplate* reportTemplate)
{
    if (!reportTemplate || IndexOf(reportTemplate) >= 0)
        return 0;
    CRefcountPtr<CReportTemplate> added(reportTemplate);
    // Goes behind equal names: adding Beta to Alpha, beta, Gamma gives row 2.
    const auto at = std::upper_bound(m_templates.begin(), m_templates.end(), added, TemplateListNameLess);
    const int index = int(at - m_templates.begin());
    CRefcountPtr<CReportTemplate> selected;
    // Asked before the insert, while rows and vector still agree. The same template is selected
    // again at its new row, so the sink is not told.
    GetSelectedTempate(selected);
    m_templates.insert(at, added);
    if (GetSafeHwnd())
    {
        InsertString(index, reportTemplate->GetName());
        if (selected)
            SetCurSel(IndexOf(selected));
    }
    return 1;
}

int CReportTemplateListBox::DeleteTemplate(const CReportTemplate* reportTemplate)
{
    const int index = IndexOf(reportTemplate);
    if (index < 0)
        return 0;
    CRefcountPtr<CReportTemplate> selected;
    GetSelectedTempate(selected);
    const bool wasSelected = selected && IndexOf(selected) == index;
    // reportTemplate is not used after this, as the list may have held its last reference.
    m_templates.erase(m_templates.begin() + index);
    if (GetSafeHwnd())
    {
        DeleteString(UINT(index));
        // With A, B, C and C selected, deleting A moves the selection from row 2 to row 1.
        SetCurSel(wasSelected || !selected ? -1 : IndexOf(selected));
    }
    if (wasSelected)
        TellSelection();
    return 1;
}

BOOL CReportTemplateListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE)
    {
        TellSelection();
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK)
    {
        CRefcountPtr<CReportTemplate> clicked;
        if (m_sink && GetSelectedTempate(clicked))
            m_sink->OnTemplateDoubleClicked(clicked);
        return TRUE;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}
} // namespace quarnet
