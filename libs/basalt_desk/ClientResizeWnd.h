#pragma once
// A window whose child windows follow its client area: each anchored child keeps its edges at fixed
// percentages of the client size (0 keeps the distance to the left or top edge, 100 to the right or
// bottom edge), measured from the layout at the time it was anchored.

#include "afx/Wnd.h"

#include <vector>

namespace quarnet
{
class CClientResizeWnd : public CWnd
{
public:
    struct Anchor
    {
        int left = 0, top = 0, right = 100, bottom = 100; // percent
    };

    // Anchors a child (again) from its current place.
    void AddAnchor(CWnd* child, Anchor anchor);
    void RemoveAnchor(CWnd* child);
    bool IsAnchored(const CWnd* child) const;
    // Places the anchored children for the current client size.
    void UpdateLayout();

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    struct Entry
    {
        CWnd* child;
        Anchor anchor;
        RECT rect;   // at anchoring, client coordinates
        SIZE client; // the client size then
    };
    std::vector<Entry> m_entries;
};
} // namespace quarnet
