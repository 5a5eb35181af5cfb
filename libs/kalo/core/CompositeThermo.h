#pragma once
// A thermogram seen as a composite of part images: each part has its rectangle in the composite
// and an in-use flag. A plain thermogram is one part covering the image, in use.

#include "win/Geometry.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{

class CThermo;

struct ThermoLayout
{
    bool inUse = true;
    CRect rect; // pixels of the composite, right and bottom excluded
    // The part's own thermogram (a composition's component); null: the composite's own for the
    // first part, none for the others.
    const CThermo* image = nullptr;
};

class CompositeThermo
{
public:
    CompositeThermo() = default;
    // One part covering the thermogram (none for an empty one).
    explicit CompositeThermo(const CThermo* thermo);
    // The given parts over the thermogram; each is cut to the image.
    CompositeThermo(const CThermo* thermo, std::vector<ThermoLayout> parts);
    // The thermogram with the parts it is made of: a composition lists its components at their
    // places; any other thermogram is one part covering it.
    static CompositeThermo Of(const CThermo* thermo);

    const std::vector<ThermoLayout>& Images() const { return m_parts; }
    // The number of part images, and part i as a thermogram: the part's own (each component of a
    // composition), else the composite's own thermogram for the first part; null for a part
    // without one and for an index out of range.
    int GetImageCount() const { return static_cast<int>(m_parts.size()); }
    const CThermo* GetImage(int index) const;
    // Where part i came from; style 1: the file name of its thermogram (empty when it has none).
    CString GetImageSourceText(int index, int style) const;
    void SetPartInUse(size_t index, bool inUse);
    // Whether every part is in use (also true for one part and for none).
    bool AllInUse() const;

    // The part a pixel belongs to (the first whose rectangle holds it), -1 for none.
    int GetImageSource(int x, int y) const;
    // Displayed temperatures over the pixels of the parts in use: false when none is valid.
    bool GetRange(double& min, double& max) const;
    // Forgets the cached part index per pixel (after the layout or the pixels changed).
    void ResetPixelCache();

private:
    void BuildCache() const;

    const CThermo* m_thermo = nullptr;
    std::vector<ThermoLayout> m_parts;
    mutable std::vector<signed char> m_cache; // part index per pixel; empty: not built
};

} // namespace quarnet
