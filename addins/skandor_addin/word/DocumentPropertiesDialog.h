#pragma once
// The report document properties of one document in a property inspector: edit mode adds, deletes
// and moves them; fill-in mode (after a report was made for a host) only takes their values. Both
// export and import the values as text. OK writes everything to the document, updates its fields
// and runs its macro "SkandorDocPropertiesChanged"; Cancel drops every change.

#include "DocumentProperties.h"

#include "basalt/PropertyInspector.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"

#include <memory>

namespace quarnet
{
class CReportDocument;
class ISplitterStyler;

// The inspector's look in this dialog.
class DocumentPropertiesDialogInspectorStyler : public CPropertyInspector::Styler
{
public:
    // Style 1 only.
    bool HasStyle(int style) const { return style == 1; }
    // Bool 1: true; long 0: 0; size 6: 40; others as the base.
    bool GetBool(int index) override;
    long GetLong(int index) override;
    int GetSize(int index) override;
    // A new flat splitter styler.
    CRefcountPtr<ISplitterStyler> CreateSplitterStyler();
};

class DocumentPropertiesDialog : public CClientResizeDlg
{
public:
    enum : UINT
    {
        IDD = 131,
        IDC_FILL_IN_NOTE = 127,
        IDC_UP = 134,
        IDC_DOWN = 135,
        IDC_ADD = 132,
        IDC_DELETE = 151,
        IDC_INSPECTOR = 146,
        IDC_EXPORT = 147,
        IDC_IMPORT = 148
    };
    enum : int
    {
        e_Edit = 0,
        e_FillIn = 1
    };

    // Loads the document's report document properties (COM errors raise; no document: E_POINTER).
    DocumentPropertiesDialog(CReportDocument* reportDocument, int mode, CWnd* parent = nullptr);
    ~DocumentPropertiesDialog() override;

    DocumentProperties& GetProperties() { return *m_properties; }
    CPropertyInspector& GetInspector() { return m_inspector; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnExport();
    afx_msg void OnImport();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Move(int step);

    CRefcountPtr<CReportDocument> m_document;
    int m_mode;
    std::unique_ptr<DocumentProperties> m_properties;
    DocumentPropertiesDialogInspectorStyler m_styler;
    CPropertyInspector m_inspector;
};
} // namespace quarnet
