#pragma once
// An edit control that keeps its keys: typing in it never triggers the main window's keyboard
// shortcuts, so Ctrl+C, Delete or a letter act on the text, not on the image behind it.

#include "afx/Controls.h"

namespace quarnet
{
class NoAccelEdit : public CEdit
{
public:
    // Key and character messages go straight to the edit, before any accelerator sees them.
    BOOL PreTranslateMessage(MSG* pMsg) override;
};
} // namespace quarnet
