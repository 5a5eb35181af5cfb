/*
 * Computes the maximum or minimum of the temperatures under a structuring element; with 20, 21 and
 * 25 under it, dilation gives 25 and erosion 20. Both filters share all the code for editing,
 * storing and computing, and differ in the m_dilation flag their constructors pass, their class
 * info and their name. The element reaches the kernels from the dialog or the stored "kernel"
 * record.
 */
#include "korvalis/filters/AnaFilterMorphology.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/DialogStructItem.h"

namespace quarnet
{
// Defined here and not in the header, so each filter class needs an explicit instantiation at the
// end of the file; without one, its Create would be missing at link time.
template <class F>
CRefcountPtr<AnaFilter> AnaFilterMorphology::MorphologyClassInfo<F>::Create(CWnd* parent, const CPoint*,
                                                                            FilterOutsideAccess*) const
{
    CRefcountPtr<F> filter(new F());
    if (parent)
    {
        CDialogStructItem dialog(filter->GetElement(), parent);
        if (dialog.DoModal() != IDOK)
            return {};
        filter->SetElement(dialog.GetElement());
    }
    return CRefcountPtr<AnaFilter>(static_cast<F*>(filter));
}

void AnaFilterMorphology::SetElement(const StructuringElement& element)
{
    m_element = element;
    NotifyChanged();
}

bool AnaFilterMorphology::Edit(AnaObject*, CWnd* parent, const CPoint*, FilterOutsideAccess*)
{
    CDialogStructItem dialog(m_element, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    SetElement(dialog.GetElement());
    return true;
}

void AnaFilterMorphology::SaveValues(IOStream* stream) const
{
    const auto bytes = m_element.ToBytes();
    stream->BeginRecordOut("kernel");
    stream->WriteBin(bytes.data(), static_cast<int>(bytes.size()), IOStream::e_PackDefault);
}

bool AnaFilterMorphology::LoadValue(IIStream* stream, const CString& key)
{
    if (key != "kernel")
        return false;
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // Has to come before FromBytes: a record of, say, 100 bytes fails here, and the element keeps
    // its former cells.
    stream->Check(length == static_cast<int>(StructuringElement::kRecordSize));
    // Changes the element without SetElement, so loading sends no change event.
    m_element.FromBytes(data, static_cast<size_t>(length));
    return true;
}

void AnaFilterMorphology::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    MorphologyRect(input, output, width, height, rect, m_element, m_dilation);
}

void AnaFilterMorphology::ComputePixel(int x, int y, const double* input, double* output, int width, int height)
{
    // Must precede the index computation, where the cast to size_t would turn a negative
    // coordinate into a huge offset.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    output[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
        MorphologyAt(input, width, height, x, y, m_element, m_dilation);
}

AnaFilterDilation::AnaFilterDilation() : AnaFilterMorphology(&ClassInfo::Instance(), true) {}

CString AnaFilterDilation::GetName() const
{
    return TranslateText("S0160", "Dilation");
}

AnaFilterErosion::AnaFilterErosion() : AnaFilterMorphology(&ClassInfo::Instance(), false) {}

CString AnaFilterErosion::GetName() const
{
    return TranslateText("S0161", "Erosion");
}
// The two class infos (Create is defined here).
template class AnaFilterMorphology::MorphologyClassInfo<AnaFilterDilation>;
template class AnaFilterMorphology::MorphologyClassInfo<AnaFilterErosion>;
} // namespace quarnet
