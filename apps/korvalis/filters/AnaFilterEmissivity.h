#pragma once
// The emissivity (correction) filter, type 0: the emissivity and ambient temperature (current
// unit) of the image or of an object, or per pixel. It does not transform the incoming values: it
// converts the thermogram's raw values again under its parameters. It always runs first.

#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/DynamicEA.h"

#include <memory>

namespace quarnet
{
class AnaObjectOwner;
class CDynamicEAByMap;
class CDynamicEAByTemperature;

class AnaFilterEmissivity : public AnaFilter
{
public:
    static constexpr int kTypeId = 0;
    // The tag the filter's records are written under; records of earlier versions of the program
    // carry kOldTag and are read as well.
    static constexpr const char* kTag = "filter_emissivity_cont";
    static constexpr const char* kOldTag = "filter_emissivity";

    class ClassInfo : public AnaFilter::ClassInfo
    {
    public:
        static ClassInfo& Instance();
        int GetTypeId() const override { return kTypeId; }
        int GetPriority() const override { return 1000; }
        CString GetTag() const override { return kTag; }
        // Built from the thermogram it is given.
        CRefcountPtr<AnaFilter> CreateForLoad(CWnd* parent, const CPoint* position, const CThermo* thermo,
                                              FilterOutsideAccess* access) const override;
        // The neutral correction (emissivity 1, background 0).
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
        // A new filter for the thermogram, made from its own correction parameters (the neutral
        // emissivity 1 and background 0 without one).
        CRefcountPtr<AnaFilterEmissivity> CreateFor(const CThermo* thermo) const;
    };

    AnaFilterEmissivity(double emissivity, double ambient, bool perPixel = false);
    ~AnaFilterEmissivity() override;
    // Made from the thermogram's own correction parameters.
    static std::unique_ptr<AnaFilterEmissivity> FromThermo(const CThermo& thermo);

    // --- the correction set and the dynamic emissivity ---
    // Becomes a copy of the set for the thermogram, then tells the observers.
    void SetCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set);
    // Takes the set's values into the filter's own set, then tells the observers.
    void AssignCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set);
    const CCorrectParameterSet& GetCorrectParameters() const { return m_correction; }
    // Attaches (null: detaches) a per-pixel emissivity and background; no notification.
    void SetDynamicEA(IDynamicEA* dynamic);
    // The attached dynamic emissivity; false when there is none.
    bool GetDynamicEA(CRefcountPtr<IDynamicEA>& dynamic) const;
    bool HasDynamicEmissivity() const { return m_dynamicEA != nullptr; }
    // True without a dynamic emissivity; with one, whether its values are independent of the
    // order pixels are visited in (a filled map is not, so its areas must keep their shape).
    bool IsDynamicEAUsable() const;
    // With a dynamic emissivity, the smallest and largest emissivity (ambient) the last run
    // applied; without one the set's value twice.
    void GetEmissivityRange(double& minimum, double& maximum, const CThermo* thermo) const;
    void GetAmbientRange(double& minimum, double& maximum, const CThermo* thermo) const;

    CString GetName() const override;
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

    // Image: the thermogram takes the parameters and the values are converted again from the
    // pixels (a per-pixel plane takes them for every pixel).
    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;
    // Objects: the values over the object's rectangle and the run's margin are converted again
    // under the filter's parameters; the thermogram keeps its own.
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                    FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                   FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                   FilterRun& run) override;
    // Writes the parameters into the thermogram (without touching the pixels).
    void UpdateTPO(CThermo& thermo) const;
    // The held parameter set's values into a thermogram of the type it was made for (nothing for
    // another type or without a set).
    void ApplyParameters(CThermo& thermo) const;
    // "emissivity", "ambient" and "per_pixel"; values that are no usable numbers are refused with
    // AnaFilterError.
    void Save(IOStream* stream) const override;
    void Load(IIStream* stream) override;

    void SaveValues(IOStream* stream) const override;
    bool LoadValue(IIStream* stream, const CString& key) override;

private:
    void ApplyObject(AnaObject& object, double* values, int width, int height, FilterRun& run);

    double m_emissivity;
    double m_ambient;
    bool m_perPixel;
    int m_thermoTypeId = -1;
    std::unique_ptr<CCorrectParameterSet> m_set;
    CRefcountPtr<CDynamicEAByTemperature> m_dynamic;
    int m_dynamicBackground = 0;
    CCorrectParameterSet m_correction{nullptr, CString()};
    CRefcountPtr<IDynamicEA> m_dynamicEA;
    double m_emissivityMin = 1.0;
    double m_emissivityMax = 1.0;
    double m_ambientMin = 0.0;
    double m_ambientMax = 0.0;
};

// The emissivity filter of the object's own chain (none when it has none); without an object,
// the image correction of the document (its image chain's emissivity filter).
AnaFilterEmissivity* FindEmissivityFilterFor(const AnaObject* object, AnaObjectOwner* document);
// The object's own emissivity filter when there is one, else the fallback.
AnaFilterEmissivity* FindEmissivityFilter(const AnaObject* object, AnaFilterEmissivity* fallback);
// The object's own emissivity filter, else the chain's (either may be null).
AnaFilterEmissivity* FindEmissivityFilterInList(const AnaObject* object, const AnaFilterList* chain);
// The object's own emissivity filter, else the document's image correction.
AnaFilterEmissivity* FindEmissivityFilterInDocument(const AnaObject* object, AnaObjectOwner* document);
// True, with the map, when the filter exists and its dynamic emissivity is a map.
bool GetDynamicEAByMap(const AnaFilterEmissivity* filter, CRefcountPtr<CDynamicEAByMap>& map);
// The emissivity (ambient) of the filter as text: one value when its range is narrower than 0.01,
// else "minimum|maximum"; empty without a filter.
CString FormatEmissivityText(const AnaFilterEmissivity* filter, const CThermo* thermo);
CString FormatAmbientText(const AnaFilterEmissivity* filter, const CThermo* thermo);
} // namespace quarnet
