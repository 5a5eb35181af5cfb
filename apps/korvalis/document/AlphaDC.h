#pragma once
// An off-screen device context over a rectangle of a target device context, with its own
// compatible bitmap, into which an overlay is drawn and then blended over the target. It never
// copies itself to the target on destruction.

#include "gdi/DC.h"
#include "win/Geometry.h"

namespace quarnet
{
class CAlphaDC : public CDC
{
public:
    // Drawing into the alpha DC uses the target's coordinates inside rect.
    CAlphaDC(CDC* target, const CRect& rect);
    ~CAlphaDC() override;
    CAlphaDC(const CAlphaDC&) = delete;
    CAlphaDC& operator=(const CAlphaDC&) = delete;

    // False when no bitmap could be made (an empty rectangle); nothing is then drawn or blended.
    bool IsValid() const { return m_bitmap != nullptr; }
    const CRect& GetRect() const { return m_rect; }
    CDC* GetTarget() const { return m_target; }
    HBITMAP GetBitmap() const { return m_bitmap; }
    // Blends the content over the target with one alpha (255 opaque, 0 nothing) for every pixel.
    void Blend(BYTE alpha);

private:
    CDC* m_target;
    CRect m_rect;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};
} // namespace quarnet
