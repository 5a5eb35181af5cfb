#pragma once
// The options for copying the thermogram picture to the clipboard: the picture format, where the
// image sits and whether it keeps the view's zoom. The dialog is skipped (answering OK with the
// stored choices) unless Shift is held while its show option is off.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogClipImage : public CDialog
{
public:
    // Mode 3: the picture of a thermogram view.
    explicit CDialogClipImage(int mode, CWnd* parent = nullptr);

    INT_PTR DoModal() override;

    // 1 an enhanced metafile, otherwise a bitmap.
    int GetClipFormat() const { return m_format; }
    int GetPlacement() const { return m_placement; }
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
