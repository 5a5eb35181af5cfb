#pragma once
// The outside access of filter runs over the thermogram document. The live probed data of the
// document and the temperature buffer its probed images reuse are made once and kept in the
// document's user data (under "FilterOutsideAccessDoc"), so every later command finds them; each
// access makes its own probed image on its first measurement and keeps it for its own life (one
// command or one run). Commands make one on the stack with the document and its current thermogram.

#include "korvalis/filters/FilterOutsideAccess.h"

#include "basalt/RefCount.h"
#include "basalt/UserData.h"

namespace quarnet
{
class ProbedThermoDoc;
class ThermoDoc;
class ThermoDocProbedData;
class ThermoDocProbedDataRef;
class ThermoDocProbeTempBuffer;

// The document's cached probed data; never copied with the document's user data.
class OutsideAccessDocUserData : public IUserData
{
public:
    static constexpr const char* kName = "FilterOutsideAccessDoc";
    OutsideAccessDocUserData(ThermoDocProbedData* data, ThermoDocProbeTempBuffer* buffer);
    ~OutsideAccessDocUserData() override;
    IUserData* Clone() const override { return nullptr; }

    CRefcountPtr<ThermoDocProbedData> data;
    CRefcountPtr<ThermoDocProbeTempBuffer> buffer;
};

class FilterOutsideAccessDoc : public FilterOutsideAccess
{
public:
    FilterOutsideAccessDoc(ThermoDoc* document, CThermo* thermo);
    ~FilterOutsideAccessDoc() override;

    CThermo* GetThermo() override;
    bool GetMeasurement(const ObjectMeasurementKey& id, double* value) override;
    bool TemperaturesToIntensities(const ObjectMeasurementKey& id, const double* temperatures, int count,
                                   double* intensities) override;

    // The document's probed data and temperature buffer, made and stored on first use; false
    // without a document.
    bool GetProbedData(CRefcountPtr<ThermoDocProbedData>& data, CRefcountPtr<ThermoDocProbeTempBuffer>& buffer);

private:
    ThermoDoc* m_document;
    CRefcountPtr<CThermo> m_thermo;
    CRefcountPtr<ProbedThermoDoc> m_probed;
};
} // namespace quarnet
