#pragma once
// The clipboard picture format of windows other than the thermogram view: a bitmap or a metafile
// picture. The choice and whether the dialog shows every time are the program's, shared by every
// user of the dialog and kept in the profile section "Clipboard"; the dialog is skipped, answering
// OK with the stored choice, unless Shift is held while its show option is off.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogClipFormat : public CDialog
{
public:
    static constexpr UINT IDD = 147;
    enum : int
    {
        kBitmap = 231,
        kMetafile = 232,
        kShowOnlyWithShift = 233
    };

    explicit CDialogClipFormat(CWnd* parent = nullptr);

    // 1 when the dialog was skipped or confirmed.
    INT_PTR DoModal() override;

    // The shared choice: 0 a bitmap, 1 a metafile picture.
    static int GetSharedClipFormat() { return s_clipFormat; }
    static int GetSharedShowDialog() { return s_showDialog; }
    int GetClipFormat() const { return s_clipFormat; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void TakeControls();

    static int s_clipFormat;
    static int s_showDialog;
};
} // namespace quarnet
