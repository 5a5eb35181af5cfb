#pragma once
// The dialog of the synthetic source: the source image and the pattern's width and height.

#include "afx/Dialog.h"
#include "rtl_synthetic/RealtimePattern.h"

namespace quarnet
{
class ConnectDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 13811;
    static constexpr UINT kWidthSpinId = 10001;
    static constexpr UINT kWidthEditId = 10002;
    static constexpr UINT kHeightSpinId = 10003;
    static constexpr UINT kHeightEditId = 10004;
    static constexpr UINT kBrowseId = 10005;
    static constexpr UINT kPathId = 10006;

    ConnectDialog(const CRealtimePattern::Record& record, CWnd* parent);
    // The values after OK.
    const CRealtimePattern::Record& GetRecord() const { return m_record; }
    // The filter of the browse dialog: every image and sequence type, then all files.
    static CString BrowseFilter();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateOk();
    CRealtimePattern::Record m_record;
    CString m_path;
};
} // namespace quarnet
