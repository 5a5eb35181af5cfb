#pragma once
// The file dialog through which thermograms, sequences and visual photos are chosen: it previews
// the selected file (a sequence's first frame, a thermogram in the user's default palette, or a
// visual photo) and
// offers the boxes "Open in Preview" (0) and "Visual Image" (1) that its callers read.

#include "basalt/RefCount.h"
#include "basalt_desk/FileDialogPreviewBase.h"
#include "kalo/types/VisualImage.h"

namespace quarnet
{
class ThermoPicture;

class CFilePreviewDialog : public CFileDialogPreviewBase
{
public:
    static constexpr int kOpenInPreviewBox = 0;
    static constexpr int kVisualImageBox = 1;

    CFilePreviewDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);
    ~CFilePreviewDialog() override;

    // Shows or hides "Open in Preview"; a box checked here cannot be unchecked by the user.
    void SetOpenInPreview(bool show, bool check);
    bool IsOpenInPreviewChecked() const;
    // Checked by the caller (checked and disabled).
    bool IsOpenInPreviewForced() const;
    void EnableVisualImageOption() { m_visualOption = 1; }
    bool IsVisualImageRequested() const;

    // The infrared preview, null when the preview is not infrared.
    ThermoPicture* GetPreviewPicture() const { return m_picture; }
    // The visual-photo preview; empty when the preview is not a photo.
    CVisualImage& GetVisualImage() { return m_visual; }

protected:
    void OnSelectionChanged(const CString& path) override;
    void OnSpecialCheckClicked(int index) override;
    bool OnLoadPreview(const CString& path) override;
    void OnDrawPreview(CDC* dc, const RECT& rect) override;

private:
    bool TrySequence(const CString& path);
    bool TryThermogram(const CString& path);
    bool TryVisualPhoto(const CString& path);
    void FinishPicture();

    CRefcountPtr<ThermoPicture> m_picture;
    CVisualImage m_visual;
    int m_visualOption = 0;
};
} // namespace quarnet
