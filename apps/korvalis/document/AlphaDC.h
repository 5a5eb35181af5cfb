#pragma once
// An off-screen device context over a rectangle of a target device context, with its own
// compatible bitmap, into which an overlay is drawn and then blended over the target. It never
// copies itself to the target on destruction.

#include "basalt/MemDC.h"
#include "win/Geometry.h"

namespace quarnet
{
class CAlphaDC : public CMemDC
{
public:
    // Drawing into the alpha DC uses the target's coordinates inside rect. IsValid is false when
    // no bitmap could be made (an empty rectangle); nothing is then drawn or blended.
    CAlphaDC(CDC* target, const CRect& rect) : CMemDC(target, rect) {}
    // Frees the bitmap without copying it to the target.
    ~CAlphaDC() override { Discard(); }
    CAlphaDC(const CAlphaDC&) = delete;
    CAlphaDC& operator=(const CAlphaDC&) = delete;

    // Blends the content over the target with one alpha (255 opaque, 0 nothing) for every pixel.
    void Blend(BYTE alpha);
};
} // namespace quarnet
