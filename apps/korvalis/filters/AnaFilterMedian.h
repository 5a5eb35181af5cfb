#pragma once
// The median filter: every value becomes a median of the square window around it (3x3, 5x5 or
// 7x7). The image and areas take the median of the column medians, a fast approximation; spots and
// lines, where few pixels are computed, the exact median of the window.

#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/MedianKernels.h"
#include "korvalis/filters/NeighbourhoodFilter.h"

namespace quarnet
{
class AnaFilterMedian : public NeighbourhoodFilter
{
public:
    static constexpr int kTypeId = 6;
    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}
        // Size 3; no dialog even with a parent.
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
        CRefcountPtr<AnaFilter> CreateWithParameter(int size) const override;
    };

    explicit AnaFilterMedian(int size = 3) : NeighbourhoodFilter(&ClassInfo::Instance()), m_size(NormalizeMedianSize(size))
    {
    }
    // The pixels the window reaches on each side: size / 2, at most 3.
    int GetMargin() const override { return MedianHalfWindow(m_size); }
    // "Median Filter 5x5".
    CString GetName() const override;
    // The dialog with the size preset; OK sets the chosen size.
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    // The record "delta" holds the size.
    void SaveValues(IOStream* stream) const override;
    // A stored size is kept as read (a 9 still reads a 7 x 7 window), except one below 1, which
    // has no window at all and reads as 3.
    bool LoadValue(IIStream* stream, const CString& key) override;

    int GetSize() const { return m_size; }
    // Stores NormalizeMedianSize(size) and tells the sinks.
    void SetSize(int size);

protected:
    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

private:
    int m_size;
};
} // namespace quarnet
