#pragma once
// A child page that shows only its window text: the stand-in page of a tool whose contents are
// not available in this build. The rollout container gives it its caption.

#include "afx/Wnd.h"

namespace quarnet
{
class CCaptionedPage : public CWnd
{
public:
    using CWnd::Create;
    // A hidden child of parent with the given id, text and height (its width follows the container).
    BOOL Create(CWnd* parent, UINT id, const char* text, int height = 60);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
