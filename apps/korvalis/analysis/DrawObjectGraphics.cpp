/*
 * Turns the owner's image transform into a GDI+ matrix or a plain ratio, and texts into UTF-16. A
 * missing owner or transform counts as identity and ratio 1.
 */
#include "korvalis/analysis/DrawObjectGraphics.h"

#include "basalt/ImageTransform.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "win/CodePage.h"

namespace quarnet
{
void SetImageMatrix(AnaObjectOwner* owner, Gdiplus::Matrix& matrix)
{
    const ImageTransform* t = owner ? owner->GetImageTransform() : nullptr;
    if (!t)
    {
        matrix.Reset();
        return;
    }
    // Row vectors: x' = (x m11 + y m21 - offset x) s, y' = (x m12 + y m22 - offset y) s.
    const auto s = static_cast<Gdiplus::REAL>(t->GetScaleRatio());
    // The offset is subtracted before scaling, so it enters multiplied by s: x 15 with offset 10
    // and scale 2 gives 30 - 20 = 10.
    matrix.SetElements(t->m_m11 * s, t->m_m12 * s, t->m_m21 * s, t->m_m22 * s, -t->m_offset.x * s,
                       -t->m_offset.y * s);
}

double ImageScaleRatio(AnaObjectOwner* owner)
{
    const ImageTransform* t = owner ? owner->GetImageTransform() : nullptr;
    return t ? t->GetScaleRatio() : 1.0;
}

std::u16string ToUtf16(const CString& text)
{
    const int length = text.GetLength();
    if (length <= 0)
        return {};
    // The first call only counts. The explicit length keeps a terminating null out of the result.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.GetString(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.GetString(), length, wide.data(), needed);
    return wide;
}
} // namespace quarnet
