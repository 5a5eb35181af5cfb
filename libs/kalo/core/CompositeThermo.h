#pragma once
// A thermogram seen as a composite of part images: each part has its rectangle in the composite
// and an in-use flag. A plain thermogram is one part covering the image, in use.

#include "win/Geometry.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{

class CThermo;
struct KaloConditionState;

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

// The panels a composition is built from, as a builder reads them: each panel's image (null shows
// nothing), the size its place takes and its update flag and name.
class CompositeImageList
{
public:
    virtual int GetCount() const = 0;
    // The size of the panel's place; a panel without an image still takes one.
    virtual void GetImageSize(int index, int& width, int& height) const = 0;
    // The image the panel shows, or null.
    virtual const CThermo* GetImage(int index) const = 0;
    // Whether the panel was refreshed with the latest frame, and its name; either may be null.
    virtual void GetImageInfo(int index, int* updated, CString* name) const = 0;

protected:
    ~CompositeImageList() = default;
};

// The places of a list's panels on a composition canvas.
class CompositeThermoLayout
{
public:
    struct Place
    {
        int index = 0;
        CRect rect;
    };

    // Row by row, imagesInRow panels in a row (at least 1); every cell is as wide as the widest
    // panel and as high as the highest, each panel at its cell's top left.
    void LayoutSimple(int imagesInRow, const CompositeImageList& list);

    const CompositeImageList* GetList() const { return m_list; }
    const std::vector<Place>& Places() const { return m_places; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    const CompositeImageList* m_list = nullptr;
    std::vector<Place> m_places;
    int m_width = 0;
    int m_height = 0;
};

// How many of count images go in one row when nothing else is asked for: the smallest number of
// columns that makes the grid at least as wide as it is high (1 for 0 and 1 image).
int ImagesInRowCount(int count);
// How a camera of a composite source is named in lists: "Camera <index + 1>", then " (<name>)" when
// it carries a name.
CString CompositionCameraDisplayName(int index, const CString& cameraName);
// The state of the named condition among states: 1 true, 0 false, -1 when none has the name. The
// constant-true condition ("_true") is always true.
int FindConditionState(const std::vector<KaloConditionState>& states, const CString& name);

} // namespace quarnet
