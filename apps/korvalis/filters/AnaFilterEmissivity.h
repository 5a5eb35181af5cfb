#pragma once
// The emissivity (correction) filter, type 0: a full correction set (emissivity, ambient,
// transmission ...) and, optionally, a dynamic emissivity that gives every pixel its own
// emissivity and background. It does not transform the incoming values: it computes the
// thermogram's temperatures again from the raw values under its parameters. It always runs first.

#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/DynamicEA.h"

namespace quarnet
{
class AnaObjectOwner;
class CDynamicEAByMap;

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
        bool IsApplicable(const AnaObject* /*object*/) const override { return true; }
        bool IsOffered(int /*place*/) const override { return false; }
        // A filter whose correction set belongs to the given thermogram.
        CRefcountPtr<AnaFilter> CreateForLoad(CWnd* parent, const CPoint* position, const CThermo* thermo,
                                              FilterOutsideAccess* access) const override;
        // A filter whose correction set belongs to the thermogram of the most recently created
        // document (see SetLatestThermoSource).
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
        // A new filter for the thermogram's own correction parameters.
        CRefcountPtr<AnaFilterEmissivity> CreateFor(const CThermo* thermo) const;
    };

    // Where Create finds the thermogram of the most recently created document; the document
    // layer installs it (null: none, the neutral correction).
    using LatestThermoSource = const CThermo* (*)();
    static void SetLatestThermoSource(LatestThermoSource source);

    // The correction set made for the thermogram (null: the neutral correction, no parameters).
    explicit AnaFilterEmissivity(const CThermo* thermo);
    ~AnaFilterEmissivity() override;

    CString GetName() const override;
    CCorrectParameterSet* GetCorrectParameterSet() override { return &m_correction; }
    const CCorrectParameterSet& GetCorrectParameters() const { return m_correction; }

    // Becomes a copy of the set for the thermogram, then tells the observers.
    void SetCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set);
    // Takes the set's values into the filter's own set, then tells the observers.
    void AssignCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set);

    // Attaches (null: detaches) a per-pixel emissivity and background; no notification.
    void SetDynamicEA(IDynamicEA* dynamic);
    // The attached dynamic emissivity; false when there is none.
    bool GetDynamicEA(CRefcountPtr<IDynamicEA>& dynamic) const;
    IDynamicEA* GetDynamicEA() const { return m_dynamicEA; }
    // Clears the dynamic emissivity's values as asked and drops it once it is empty.
    void ClearDynamicEA(bool clearEmissivity, bool clearBackground);
    bool HasDynamicEmissivity() const { return m_dynamicEA != nullptr; }
    // True without a dynamic emissivity; with one, whether its values are independent of the
    // order pixels are visited in (a filled map is not, so areas under it keep their shape).
    bool IsDynamicEAUsable() const;

    // With a dynamic emissivity, the smallest and largest emissivity (ambient) the last run
    // applied; without one the set's value twice.
    void GetEmissivityRange(double& minimum, double& maximum, const CThermo* thermo) const;
    void GetAmbientRange(double& minimum, double& maximum, const CThermo* thermo) const;
    // The middle of each range.
    void GetMeanEmissivityAndAmbient(double& emissivity, double& ambient, const CThermo* thermo) const;

    // The four operations compute the temperatures again under the filter's parameters: values is
    // the chain's working array, final the picture's array, both row-major width x height.
    void ApplyImage(double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                    FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                   FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                   FilterRun& run) override;

    // Loading starts without a dynamic emissivity.
    void Load(IIStream* stream) override;
    // The set's values, then the dynamic emissivity's.
    void SaveValues(IOStream* stream) const override;
    // The set's key, else a key of the dynamic emissivity (made for the key when there is none).
    bool LoadValue(IIStream* stream, const CString& key) override;

private:
    class Walk;
    // Opens the correction scope, sets the intensity offset, runs compute, restores.
    template <class Compute> void Run(FilterRun& run, int width, int height, Compute compute);
    double GetIntensityOffset(FilterRun& run) const;
    // What is corrected: the values of AnaFilter::Apply's dispatch.
    enum Kind
    {
        kImage = 0,
        kSpot = 1,
        kLine = 3,
        kArea = 8
    };
    void ApplyKind(int kind, AnaObject* object, double* values, double* final, int width, int height, FilterRun& run);
    void ApplyFixed(int kind, AnaObject* object, double* values, double* final, int width, int height,
                    FilterRun& run);
    void ApplyDynamic(int kind, AnaObject* object, double* values, double* final, int width, int height,
                      FilterRun& run);

    CCorrectParameterSet m_correction;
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
