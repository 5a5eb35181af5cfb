#pragma once
// The choice among every image placeholder (clipart kind) that the data provider offers: one row
// per kind with its caption and description.

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"

namespace quarnet
{
class CReportClipartScheme;
class CReportClipartTraits;

class CDialogReportCliparts : public CClientResizeDlg
{
public:
    enum : UINT
    {
        IDD = 103,
        IDC_ICON = 102,
        IDC_PROMPT = 101,
        IDC_LIST = 103
    };

    CDialogReportCliparts(CReportClipartScheme* scheme, CWnd* parent = nullptr);
    ~CDialogReportCliparts() override;

    // After DoModal: true (out replaced) when a kind was chosen.
    bool GetSelectedTraits(CRefcountPtr<CReportClipartTraits>& out) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CRefcountPtr<CReportClipartScheme> m_scheme;
    CRefcountPtr<CReportClipartTraits> m_chosen;
    CListCtrl m_list;
};
} // namespace quarnet
