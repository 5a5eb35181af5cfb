#include "basalt/SharedControlStylers.h"

#include "gdi/DC.h"

namespace
{
// The face and shadow colours of the standard look.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kShadow = RGB(160, 160, 160);
} // namespace

namespace quarnet
{
CSharedControlStylers& CSharedControlStylers::Instance()
{
    static CSharedControlStylers table;
    return table;
}

BOOL CSharedControlStylers::SetStyler(int slot, IStylerBase* styler)
{
    if (slot < 0 || slot >= kSlots)
        return FALSE;
    if (styler)
    {
        const bool fits = (slot == kControlStyler && dynamic_cast<IControlStyler*>(styler)) ||
                          (slot == kSplitterStyler && dynamic_cast<ISplitterStyler*>(styler));
        if (!fits)
        {
            // A caller that handed over a fresh styler must not leak it.
            CRefcountPtr<IStylerBase> drop(styler);
            return FALSE;
        }
    }
    else if (slot != kControlStyler && slot != kSplitterStyler)
        return FALSE;
    m_slots[slot] = styler;
    return TRUE;
}

IStylerBase* CSharedControlStylers::GetStyler(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    return m_slots[slot];
}

IControlStyler* CSharedControlStylers::GetControlStyler() const
{
    return dynamic_cast<IControlStyler*>(static_cast<IStylerBase*>(m_slots[kControlStyler]));
}

ISplitterStyler* CSharedControlStylers::GetSplitterStyler() const
{
    return dynamic_cast<ISplitterStyler*>(static_cast<IStylerBase*>(m_slots[kSplitterStyler]));
}

// ---- splitter stylers
CSplitterStylerNoborder::CSplitterStylerNoborder(int fillBackground) : m_fill(fillBackground) {}

int CSplitterStylerNoborder::GetSplitterWidth()
{
    return 4;
}

void CSplitterStylerNoborder::DrawSplitter(CDC* dc, const RECT& bar, bool)
{
    if (dc && m_fill)
        dc->FillSolidRect(&bar, kFace);
}

int CSplitterStylerFlat::GetSplitterWidth()
{
    return 6;
}

void CSplitterStylerFlat::DrawSplitter(CDC* dc, const RECT& bar, bool vertical)
{
    if (!dc)
        return;
    dc->FillSolidRect(&bar, kFace);
    const COLORREF line = kShadow;
    if (vertical)
    {
        dc->FillSolidRect(bar.left, bar.top, 1, bar.bottom - bar.top, line);
        dc->FillSolidRect(bar.right - 1, bar.top, 1, bar.bottom - bar.top, line);
    }
    else
    {
        dc->FillSolidRect(bar.left, bar.top, bar.right - bar.left, 1, line);
        dc->FillSolidRect(bar.left, bar.bottom - 1, bar.right - bar.left, 1, line);
    }
}
} // namespace quarnet
