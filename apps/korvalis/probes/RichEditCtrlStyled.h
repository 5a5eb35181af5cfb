#pragma once
// A rich edit control whose border is drawn by the program's control styler, so that it looks like
// the themed controls around it.

#include "afx/CommonControls.h"

namespace quarnet
{
class CRichEditCtrlStyled : public CRichEditCtrl
{
protected:
    afx_msg void OnNcPaint();
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
