#pragma once
// The report settings of one document: whether the report generator separates the report data
// sections by page breaks or by continuous section breaks (report flag 1), and a button to the
// data provider's own settings.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class CReportDocument;

class DialogReportSettings : public CDialog
{
public:
    enum : UINT
    {
        IDD = 129,
        IDC_ONE_PER_PAGE = 138,
        IDC_SEVERAL_PER_PAGE = 139,
        IDC_GENERAL = 140
    };

    DialogReportSettings(CReportDocument* document, CWnd* parent = nullptr);
    ~DialogReportSettings() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnGeneralSettings();
    DECLARE_MESSAGE_MAP()

private:
    // Writes the radio choice into the document's flags; false (told) when that failed.
    bool StoreChoice();

    CRefcountPtr<CReportDocument> m_document;
};
} // namespace quarnet
