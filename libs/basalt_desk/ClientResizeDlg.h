#pragma once
// A dialog whose controls follow its client area: each registered control keeps, moves with or
// stretches to the dialog's right and bottom edges as the dialog is resized. Places are always
// computed from the layout recorded when the entries were given, so repeated resizing never
// accumulates rounding.

#include "afx/Dialog.h"

#include <vector>

namespace quarnet
{
class CClientResize
{
public:
    // How a control follows the right and bottom edges of its parent's client area.
    enum : UINT
    {
        resizeNone = 0,
        moveX = 0x1,    // keeps its distance to the right edge
        stretchX = 0x2, // its right side keeps its distance to the right edge
        moveY = 0x4,    // keeps its distance to the bottom edge
        stretchY = 0x8, // its bottom side keeps its distance to the bottom edge
    };
    struct ResizeData
    {
        UINT id;
        UINT flags;
    };

    // Records the parent's client size and the current places of the given controls; unknown ids
    // are skipped. Replaces earlier entries.
    void SetResizeData(CWnd* parent, const ResizeData* data, int count);
    template <size_t N> void SetResizeData(CWnd* parent, const ResizeData (&data)[N])
    {
        SetResizeData(parent, data, static_cast<int>(N));
    }
    // Places the controls for the parent's client size cx × cy.
    void Resize(int cx, int cy);

private:
    struct Entry
    {
        UINT id;
        UINT flags;
        RECT rect; // parent client coordinates when recorded
    };
    CWnd* m_parent = nullptr;
    SIZE m_client{0, 0};
    std::vector<Entry> m_entries;
};

class CClientResizeDlg : public CDialog
{
public:
    using CDialog::CDialog;

    void SetResizeData(const CClientResize::ResizeData* data, int count)
    {
        m_resize.SetResizeData(this, data, count);
    }
    template <size_t N> void SetResizeData(const CClientResize::ResizeData (&data)[N])
    {
        m_resize.SetResizeData(this, data);
    }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CClientResize m_resize;
};
} // namespace quarnet
