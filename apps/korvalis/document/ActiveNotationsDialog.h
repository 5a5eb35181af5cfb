#pragma once
// The "Notations Set" dialog: names the notation set that applies to an image's folder, previews
// it, and lets the user choose another set from the briefcase (Change).

#include "afx/Dialog.h"

#include <memory>

namespace quarnet
{
class CLegacyNotationsPreviewWnd;
class NotationsBriefcase;

class ActiveNotationsDialog : public CDialog
{
public:
    static constexpr UINT IDD = 434;
    static constexpr UINT kName = 824;
    static constexpr UINT kChange = 668;
    static constexpr UINT kPreviewPlace = 170;

    ActiveNotationsDialog(NotationsBriefcase* briefcase, const CString& imagePath, CWnd* parent = nullptr);
    ~ActiveNotationsDialog() override;

    // The preview, null when it could not be made.
    CLegacyNotationsPreviewWnd* GetPreview() const { return m_preview.get(); }
    // Shows the set that applies now.
    void Refresh();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()

private:
    NotationsBriefcase* m_briefcase;
    CString m_imagePath;
    std::unique_ptr<CLegacyNotationsPreviewWnd> m_preview;
};
} // namespace quarnet
