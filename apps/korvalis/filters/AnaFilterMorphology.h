#pragma once
// The grey-level morphology filters: each output is the maximum (dilation) or the minimum
// (erosion) of the temperatures under a structuring element placed on the pixel. Dilation widens
// warm structures and removes small cold spots; erosion does the opposite. Erosion is offered for
// the image and areas only.

#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/NeighbourhoodFilter.h"
#include "korvalis/filters/StructuringElement.h"

namespace quarnet
{
class AnaFilterMorphology : public NeighbourhoodFilter
{
public:
    const StructuringElement& GetElement() const { return m_element; }
    // Takes the element (all cells and the size) and tells the sinks.
    void SetElement(const StructuringElement& element);
    bool IsDilation() const { return m_dilation; }

    // Half the element's counting size: 1 or 2.
    int GetMargin() const override { return m_element.Reach(); }
    // The element's dialog on a copy; on OK the copy replaces the element, OnFilterChanged, true.
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    // "kernel": the element's 104 bytes. A value of another length fails with the stream's error.
    void SaveValues(IOStream* stream) const override;
    bool LoadValue(IIStream* stream, const CString& key) override;

protected:
    AnaFilterMorphology(const AnaFilter::ClassInfo* info, bool dilation)
        : NeighbourhoodFilter(info), m_dilation(dilation)
    {
    }
    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

    // A class info of the two filters: with a parent window, Create opens the dialog on a new
    // element and gives the filter on OK, null on Cancel; without one, the filter with a new element.
    template <class F> class MorphologyClassInfo : public TableFilterClassInfo
    {
    public:
        MorphologyClassInfo() : TableFilterClassInfo(F::kTypeId) {}
        static MorphologyClassInfo& Instance()
        {
            static MorphologyClassInfo info;
            return info;
        }
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
    };

private:
    StructuringElement m_element;
    bool m_dilation;
};

class AnaFilterDilation : public AnaFilterMorphology
{
public:
    static constexpr int kTypeId = 7;
    using ClassInfo = MorphologyClassInfo<AnaFilterDilation>;
    AnaFilterDilation();
    // "Dilation", translated.
    CString GetName() const override;
};

class AnaFilterErosion : public AnaFilterMorphology
{
public:
    static constexpr int kTypeId = 8;
    using ClassInfo = MorphologyClassInfo<AnaFilterErosion>;
    AnaFilterErosion();
    // "Erosion", translated.
    CString GetName() const override;
};
} // namespace quarnet
