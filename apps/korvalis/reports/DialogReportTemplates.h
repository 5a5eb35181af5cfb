#pragma once
// The report templates dialog: the user picks the template of a multi-page report and manages the
// templates (new, copy, rename, edit in the word processor, delete, install), with a preview of
// the selected one. Ends with OK (Start) holding the chosen template.

#include "afx/Controls.h"
#include "basalt/ImagePreviewWnd.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/ReportTemplateListBox.h"

namespace quarnet
{
class CReportTemplate;
class CReportTemplateStorage;

class CDialogReportTemplates : public CClientResizeDlg,
                               public CStaticReportEditorEventSink,
                               public IReportTemplateListBoxChangeSink
{
public:
    static constexpr UINT IDD = 183;
    enum : UINT
    {
        kPrompt = 265,
        kPreviewLabel = 680,
        kPreviewPlace = 170,
        kListLabel = 679,
        kList = 348,
        kNew = 334,
        kCopy = 353,
        kRename = 354,
        kEdit = 333,
        kDelete = 415,
        kInstall = 416,
        kStart = IDOK,
        kClose = IDCANCEL,
    };
    static constexpr UINT kPreviewTimer = 1;
    static constexpr UINT kPreviewDelayMs = 100;
    static constexpr const char* kSection = "WordReport";
    static constexpr const char* kPlacementEntry = "DialogReportTemplatesPlacement";

    // storage: the templates to show (null: the program's).
    explicit CDialogReportTemplates(CWnd* parent = nullptr, CReportTemplateStorage* storage = nullptr);
    ~CDialogReportTemplates() override;

    // The template to select at opening (optional); after Start, the chosen one.
    void SetSelectedTemplate(CReportTemplate* reportTemplate);
    CReportTemplate* GetSelectedTemplate() const { return m_selected; }

    CReportTemplateListBox& GetTemplateList() { return m_list; }
    CImagePreviewWnd& GetPreviewWindow() { return m_preview; }

    void OnTemplateSelectionChanged(CReportTemplate* selected) override;
    void OnTemplateDoubleClicked(CReportTemplate* clicked) override;
    void OnReportEditorReportedBack(CReportTemplateEditor* editor) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Whether a thermogram document is open (Start needs one).
    virtual bool HasThermoDocument() const;

    afx_msg void OnNew();
    afx_msg void OnCopy();
    afx_msg void OnRename();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnInstall();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void CreateFrom(CReportTemplate* source);
    // Shows the selected template's preview; false when making its picture failed.
    bool UpdatePreview();
    void UpdateButtons(CReportTemplate* selected);

    CReportTemplateStorage* m_storage;
    CRefcountPtr<CReportTemplate> m_selected;
    CImagePreviewWnd m_preview;
    CReportTemplateListBox m_list;
    CButton m_copy, m_rename, m_edit, m_delete, m_start;
};
} // namespace quarnet
