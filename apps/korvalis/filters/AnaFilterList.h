#pragma once
// A chain of filters: the filters of a whole image or of one analysis object, in the order they
// run. The chain shares its filters (reference counted) and stores them as one composite record:
// per filter a record named by the filter's tag holding the filter's own keys, then "use_parent".

#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/AnaFilter.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace quarnet
{
class CDynamicEAByTemperature;
struct AnaObjectId;

// What a filter reports when it cannot take the parameters it was given (its text is shown to the
// user); the filter is left as it was.
class AnaFilterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The emissivity filter (type 0): the emissivity and ambient temperature (current unit) of the
// image, or per pixel.
class AnaFilterEmissivity : public AnaFilter
{
public:
    static constexpr int kTypeId = 0;
    class ClassInfo : public AnaFilter::ClassInfo
    {
    public:
        static ClassInfo& Instance();
        int GetTypeId() const override { return kTypeId; }
        int GetPriority() const override { return 1000; }
        CString GetTag() const override { return "filter_emissivity"; }
        AnaFilter* CreateForLoad(const CThermo* thermo) const override { return Create(thermo); }
        // A new filter for the thermogram, made from its own correction parameters (the neutral
        // emissivity 1 and background 0 without one). The caller owns it.
        AnaFilterEmissivity* Create(const CThermo* thermo) const;
    };

    AnaFilterEmissivity(double emissivity, double ambient, bool perPixel = false);
    ~AnaFilterEmissivity() override;
    // Made from the thermogram's own correction parameters.
    static std::unique_ptr<AnaFilterEmissivity> FromThermo(const CThermo& thermo);

    const AnaFilter::ClassInfo* GetClassInfo() const override { return &ClassInfo::Instance(); }
    int GetTypeId() const override { return kTypeId; }
    double GetEmissivity() const { return m_emissivity; }
    double GetAmbient() const { return m_ambient; }
    bool UsesPerPixelValues() const { return m_perPixel || m_dynamic != nullptr; }
    // The parameters the filter holds (made for the thermogram it was created for); null for a
    // filter made from two plain values.
    CCorrectParameterSet* GetCorrectParameterSet() override;
    // The type id of the thermogram the parameters were made for; -1 when not known.
    int GetThermoTypeId() const { return m_thermoTypeId; }
    // Whether the parameters fit the thermogram (made for its type).
    bool IsCompatible(const CThermo* thermo) const;

    // Takes the values of the set for the thermogram (null: the one it was made for). Throws
    // AnaFilterError, the filter unchanged, when the set holds an emissivity or background that is
    // no usable number.
    void AssignCorrectParameters(const CCorrectParameterSet& set, const CThermo* thermo);
    // The same for a new filter.
    void SetCorrectParameters(const CCorrectParameterSet& set, const CThermo* thermo)
    {
        AssignCorrectParameters(set, thermo);
    }
    // Drops the dynamic emissivity (clearEmissivity) and the dynamic background map (clearBackground).
    void ClearDynamicEA(int clearEmissivity, int clearBackground);
    // The temperature-dependent emissivity and background (null: none).
    void SetDynamicEA(CDynamicEAByTemperature* dynamic);
    CDynamicEAByTemperature* GetDynamicEA() const;
    // The fixed values, or under a dynamic emissivity the means of its ranges.
    void GetMeanEmissivityAndAmbient(double& emissivity, double& ambient, const CThermo* thermo) const;

    // Image: the thermogram takes the parameters and its displayed temperatures are computed
    // again from the pixels (a per-pixel plane takes them for every pixel).
    void ApplyToImage(CThermo& thermo, FilterOutsideAccess* access) override;
    // Writes the parameters into the thermogram (without touching the pixels).
    void UpdateTPO(CThermo& thermo) const;
    // The held parameter set's values into a thermogram of the type it was made for (nothing for
    // another type or without a set).
    void ApplyParameters(CThermo& thermo) const;
    // "emissivity", "ambient" and "per_pixel"; values that are no usable numbers are refused with
    // AnaFilterError.
    void Save(IOStream* stream) const override;
    void Load(IIStream* stream) override;

private:
    double m_emissivity;
    double m_ambient;
    bool m_perPixel;
    int m_thermoTypeId = -1;
    std::unique_ptr<CCorrectParameterSet> m_set;
    CRefcountPtr<CDynamicEAByTemperature> m_dynamic;
    int m_dynamicBackground = 0;
};

class AnaFilterList
{
public:
    AnaFilterList() = default;
    AnaFilterList(const AnaFilterList&) = delete;
    AnaFilterList& operator=(const AnaFilterList&) = delete;

    int GetCount() const { return static_cast<int>(m_filters.size()); }
    bool IsEmpty() const { return m_filters.empty(); }
    AnaFilter* GetAt(int index) const;
    int IndexOf(const AnaFilter* filter) const;
    // Inserts at the index, or (index -1 or past the end) before the first filter of lower class
    // priority; the index where it went, -1 for no filter.
    int Insert(AnaFilter* filter, int index = -1);
    int Add(AnaFilter* filter) { return Insert(filter, -1); }
    template <class F> int Add(std::unique_ptr<F> filter) { return Insert(filter.release(), -1); }
    // The filter's former index, -1 when the chain does not hold it.
    int Remove(AnaFilter* filter);
    void RemoveAll();
    // Replaces the filters by the given ones (shared, not copied).
    void Assign(const std::vector<CRefcountPtr<AnaFilter>>& filters, int useParent);
    void Assign(const AnaFilterList& other) { Assign(other.m_filters, other.m_useParent); }
    int GetUseParent() const { return m_useParent; }
    void SetUseParent(int useParent) { m_useParent = useParent; }

    // The first filter of the type id, or null; the correction (emissivity) filter is type 0.
    AnaFilter* FindByType(int typeId) const;
    AnaFilter* GetEmissivityFilter() const { return FindByType(0); }
    AnaFilterEmissivity* GetEmissivityFilterEx() const
    {
        return dynamic_cast<AnaFilterEmissivity*>(GetEmissivityFilter());
    }
    // True when any filter refers to the object (mode 0) or to any measurement (mode 1).
    bool RefersToObject(int mode, const ThermoProbeMeasurementId* id) const;
    // The key {0, 0} asks whether any measurement is used; any other key whether the object's own.
    bool RefersToObjectKey(const AnaObjectId& key) const;

    // Runs the chain over the image.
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

    // The chain's composite record (its name written by the caller).
    void Save(IOStream* stream) const;
    // Reads that composite (its name already read): filters of registered tags in the stored
    // order, "use_parent", other records skipped. Stream errors pass to the caller, the chain then
    // unchanged.
    void Load(IIStream* stream, const CThermo* thermo);

private:
    std::vector<CRefcountPtr<AnaFilter>> m_filters;
    int m_useParent = 1;
};
} // namespace quarnet
