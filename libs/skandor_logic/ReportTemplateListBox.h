#pragma once
// The list of report templates a host shows for choosing: each template by name, one selected,
// the selection's changes and double clicks told to one sink.

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class CReportTemplate;

class IReportTemplateListBoxChangeSink
{
public:
    // The selection changed (null: nothing is selected).
    virtual void OnTemplateSelectionChanged(CReportTemplate* selected) = 0;
    // A template was double clicked.
    virtual void OnTemplateDoubleClicked(CReportTemplate* clicked) = 0;

protected:
    ~IReportTemplateListBoxChangeSink() = default;
};

class CReportTemplateListBox : public CListBox
{
public:
    // The name of the template chosen when no other is asked for, when the list holds it.
    static constexpr const char* kDefaultTemplateName = "Standard";

    // Replaces the list by the templates, ordered by name; nothing is selected afterwards.
    void LoadTemplates(const std::vector<CRefcountPtr<CReportTemplate>>& templates);
    // Selects the template of the same file; FALSE when the list does not hold it.
    BOOL SelectTemplate(const CReportTemplate* reportTemplate);
    // Selects the default template, else the first; FALSE for an empty list.
    BOOL SelectDefaultTemplate();
    // 1 with the selected template, 0 when none is selected.
    int GetSelectedTempate(CRefcountPtr<CReportTemplate>& selected) const;
    // Adds the template in name order; 0 for null or a file the list already holds.
    int AddTemplate(CReportTemplate* reportTemplate);
    // Removes the template of the same file; the selection then changes (to nothing when it was
    // the selected one). 0 when the list does not hold it.
    int DeleteTemplate(const CReportTemplate* reportTemplate);
    // The sink is not owned; null stops the telling.
    void SetChangeSink(IReportTemplateListBoxChangeSink* sink) { m_sink = sink; }
    const std::vector<CRefcountPtr<CReportTemplate>>& GetTemplates() const { return m_templates; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    int IndexOf(const CReportTemplate* reportTemplate) const;
    void Select(int index);
    void TellSelection();

    std::vector<CRefcountPtr<CReportTemplate>> m_templates; // in the order of the list's rows
    IReportTemplateListBoxChangeSink* m_sink = nullptr;
};
} // namespace quarnet
