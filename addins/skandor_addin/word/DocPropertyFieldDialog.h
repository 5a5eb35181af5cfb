#pragma once
// The choice of the document property a DOCPROPERTY field shows: the report document properties of
// the document by their display names, or a new name typed in. A new name becomes a text property
// of the document (its value the name in brackets) before the dialog closes, so that no field
// ever names a property that is missing; when the word processor refuses it, the error is shown
// and the dialog stays open.

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class CReportDocument;

class DocPropertyFieldDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 133,
        IDC_PROPERTY = 150
    };

    // Reads the names of the document's custom properties (COM errors raise).
    DocPropertyFieldDialog(CReportDocument* reportDocument, CWnd* parent = nullptr);
    ~DocPropertyFieldDialog() override;

    // Before DoModal: the name to show (stored or display form); after IDOK: the stored name.
    CString PropertyName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void CreateProperty(const CString& storedName);

    CRefcountPtr<CReportDocument> m_document;
    std::vector<CString> m_names;
    CComboBox m_combo;
};
} // namespace quarnet
