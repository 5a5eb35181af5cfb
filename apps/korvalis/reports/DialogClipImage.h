#pragma once
// The options for copying the thermogram picture to the clipboard: the picture format and whether
// the picture keeps the view's zoom. The dialog is skipped (answering OK with the stored choices)
// unless Shift is held while its show option is off.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogClipImage : public CDialog
{
public:
    static constexpr UINT IDD = 148;
    enum : int
    {
        kBitmap = 1001,
        kMetafile = 1002,
        kScale = 1003,
        kShowOnlyWithShift = 1004
    };

    // Mode 3: the picture of a thermogram view.
    explicit CDialogClipImage(int mode, CWnd* parent = nullptr);

    INT_PTR DoModal() override;

    // 1 an enhanced metafile, otherwise a bitmap.
    int GetClipFormat() const { return m_format; }
    // Where the picture goes on a page; the clipboard picture is the image alone (0).
    int GetPlacement() const { return m_placement; }
    // The picture at the view's zoom, else one pixel per image pixel.
    bool GetScale() const { return m_scale; }
    int GetMode() const { return m_mode; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_mode;
    int m_format = 0;
    int m_placement = 0;
    bool m_scale = false;
    bool m_show = true;
};
} // namespace quarnet
