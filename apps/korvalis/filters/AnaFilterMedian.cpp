/*
 * Replaces each temperature by a median of the square window around it. The size comes from the
 * constructor, the dialog or the stored "delta" record, and the two compute overrides pass it to
 * the kernels. Rectangles use the fast column-median kernel and single pixels the exact one, so
 * both can give different values for the same pixel.
 */
#include "korvalis/filters/AnaFilterMedian.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/FilterSizeDialogs.h"

#include <cstddef>

namespace quarnet
{
AnaFilterMedian::ClassInfo& AnaFilterMedian::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> AnaFilterMedian::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    return CRefcountPtr<AnaFilter>(new AnaFilterMedian(3));
}

CRefcountPtr<AnaFilter> AnaFilterMedian::ClassInfo::CreateWithParameter(int size) const
{
    return CRefcountPtr<AnaFilter>(new AnaFilterMedian(size));
}

CString AnaFilterMedian::GetName() const
{
    CString size;
    size.Format(" %dx%d", m_size, m_size);
    return TranslateText("D0209", "Median Filter") + size;
}

bool AnaFilterMedian::Edit(AnaObject*, CWnd* parent, const CPoint*, FilterOutsideAccess*)
{
    CDialogMedianFilter dialog(parent);
    // The choices follow the order of kSizes below: size 5 presets choice 1, and a size other than
    // 5 or 7 presets choice 0.
    dialog.m_choice = m_size == 7 ? 2 : m_size == 5 ? 1 : 0;
    if (dialog.DoModal() != IDOK)
        return false;
    static constexpr int kSizes[] = {3, 5, 7};
    // A choice outside 0 to 2, such as -1, would index outside the array and gives size 3 instead.
    SetSize(kSizes[dialog.m_choice >= 0 && dialog.m_choice < 3 ? dialog.m_choice : 0]);
    return true;
}

void AnaFilterMedian::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("delta");
    stream->WriteInt(m_size);
}

bool AnaFilterMedian::LoadValue(IIStream* stream, const CString& key)
{
    if (key != "delta")
        return false;
    const int size = stream->ReadInt();
    // Set directly, not through SetSize, so loading sends no change event.
    m_size = size < 1 ? 3 : size;
    return true;
}

void AnaFilterMedian::SetSize(int size)
{
    m_size = NormalizeMedianSize(size);
    NotifyChanged();
}

void AnaFilterMedian::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    ColumnMedianKernel(m_size, CRect(rect), input, output, width, height);
}

void AnaFilterMedian::ComputePixel(int x, int y, const double* input, double* output, int width, int height)
{
    output[static_cast<std::ptrdiff_t>(y) * width + x] = ExactWindowMedian(m_size, x, y, input, width, height);
}
} // namespace quarnet
