#pragma once
// The clipboard picture format of a table copied as a picture: a bitmap or a metafile. The choice
// is the program's (shared with the other picture copies); the dialog is skipped, answering OK
// with the stored choice, unless Shift is held while its show option is off.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogClipFormat : public CDialog
{
public:
    static constexpr UINT IDD = 147;
    enum : int
    {
        kBitmap = 1001,
        kMetafile = 1002,
        kShowOnlyWithShift = 1003
    };

    explicit CDialogClipFormat(CWnd* parent = nullptr);

    INT_PTR DoModal() override;

    // 1 an enhanced metafile, otherwise a bitmap.
    int GetClipFormat() const { return m_format; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_format = 0;
    bool m_show = true;
};
} // namespace quarnet
