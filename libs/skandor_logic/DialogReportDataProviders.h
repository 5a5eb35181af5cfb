#pragma once
// The choice of a report data provider for a document that is linked to none: the registered
// providers by name; OK starts the chosen one's program and keeps its provider. A provider that
// does not start is told to the user and the dialog stays open for another choice.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"

#include <vector>

namespace quarnet
{
class CReportClientRegistry;

class CDialogReportDataProviders : public CDialog
{
public:
    enum : UINT
    {
        IDD = 2210,
        IDC_PROVIDERS = 2211,
        IDC_HINT = 2212
    };

    // The registry must outlive the dialog.
    explicit CDialogReportDataProviders(const CReportClientRegistry& registry, CWnd* parent = nullptr);

    // After IDOK: the chosen provider's id and its started provider.
    const CString& GetClientId() const { return m_clientId; }
    void GetProvider(CRefcountPtr<IReportDataProvider>& provider) const { provider = m_provider; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    const CReportClientRegistry& m_registry;
    CListBox m_list;
    CString m_clientId;
    CRefcountPtr<IReportDataProvider> m_provider;
};
} // namespace quarnet
