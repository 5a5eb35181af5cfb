#pragma once
// The Back and Forward buttons of the address bar: a split button whose button part goes one step,
// and whose list, rebuilt each time it opens, names the nearest places of the history (at most 10),
// each with the short name of the view it was shown in.

#include "xtp/Control.h"

namespace quarnet
{
class CMainFrame;

class CBackForwardButtonPopup : public CXTPControlPopup
{
public:
    explicit CBackForwardButtonPopup(CMainFrame* frame);
    BOOL OnSetPopup(BOOL popup) override;

private:
    CMainFrame* m_frame;
};
} // namespace quarnet
