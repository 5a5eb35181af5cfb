#pragma once
// A rich edit control whose border is drawn by the program's control styler, so that it looks like
// the themed controls around it.

#include "afx/RichEditFormat.h"

namespace quarnet
{
class CRichEditCtrlStyled : public CRichEditCtrl
{
public:
    // The selection's character format (the colour); also what text inserted at the caret takes.
    BOOL SetSelectionCharFormat(CHARFORMAT& format)
    {
        return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    }
    DWORD GetSelectionCharFormat(CHARFORMAT& format) const
    {
        return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    }

protected:
    afx_msg void OnNcPaint();
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
