#pragma once
// Filter chains over a thermogram: the image's own chain rewrites the displayed temperatures of the
// whole image, an analysis object's chain those inside the object. The emissivity filter sets the
// emissivity and ambient temperature, for the whole image or per pixel.

#include "korvalis/filters/AnaFilter.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaObject;
class CThermo;

// What filters may reach outside the thermogram (other images, the document); nothing here.
class FilterOutsideAccess
{
public:
    virtual ~FilterOutsideAccess() = default;
};
class FilterOutsideAccessNull : public FilterOutsideAccess
{
};

// One filter of a chain. The default runs leave the values as they are.
class AnaFilterRun : public AnaFilter
{
public:
    virtual int GetTypeId() const = 0;
    virtual void ApplyToImage(CThermo& /*thermo*/, FilterOutsideAccess* /*access*/) {}
    virtual void ApplyToObject(AnaObject& /*object*/, CThermo& /*thermo*/, FilterOutsideAccess* /*access*/,
                               int /*flag*/)
    {
    }
};

// The emissivity filter (class type 0): the emissivity and ambient temperature (current unit) of
// the image, or per pixel.
class AnaFilterEmissivity : public AnaFilterRun
{
public:
    static constexpr int kTypeId = 0;
    AnaFilterEmissivity(double emissivity, double ambient, bool perPixel = false)
        : m_emissivity(emissivity), m_ambient(ambient), m_perPixel(perPixel)
    {
    }
    // Made from the thermogram's own correction parameters.
    static std::unique_ptr<AnaFilterEmissivity> FromThermo(const CThermo& thermo);

    int GetTypeId() const override { return kTypeId; }
    double GetEmissivity() const { return m_emissivity; }
    double GetAmbient() const { return m_ambient; }
    bool UsesPerPixelValues() const { return m_perPixel; }
    // Image: the thermogram takes the parameters and its displayed temperatures are computed
    // again from the pixels (a per-pixel plane takes them for every pixel).
    void ApplyToImage(CThermo& thermo, FilterOutsideAccess* access) override;
    // Writes the parameters into the thermogram (without touching the pixels).
    void UpdateTPO(CThermo& thermo) const;

private:
    double m_emissivity;
    double m_ambient;
    bool m_perPixel;
};

class AnaFilterList
{
public:
    AnaFilterList() = default;
    AnaFilterList(const AnaFilterList&) = delete;
    AnaFilterList& operator=(const AnaFilterList&) = delete;

    // Takes the filter over.
    void Add(std::unique_ptr<AnaFilterRun> filter) { m_filters.push_back(std::move(filter)); }
    int GetCount() const { return static_cast<int>(m_filters.size()); }
    AnaFilterRun* GetAt(int i) const { return m_filters[static_cast<size_t>(i)].get(); }
    // The chain's emissivity filter, or null.
    AnaFilterEmissivity* GetEmissivityFilter() const;

    void ApplyToImage(CThermo& thermo, FilterOutsideAccess* access);
    // The object's chain over the object; imageList is the image's chain it follows.
    void ApplyToObject(AnaObject& object, AnaFilterList* imageList, CThermo& thermo, FilterOutsideAccess* access,
                       int flag);
    // The object's chain in value mode.
    void ApplyToObjectValues(AnaObject& object, AnaFilterList* imageList, CThermo& thermo, FilterOutsideAccess* access,
                             int flag)
    {
        ApplyToObject(object, imageList, thermo, access, flag);
    }

private:
    std::vector<std::unique_ptr<AnaFilterRun>> m_filters;
};
} // namespace quarnet
