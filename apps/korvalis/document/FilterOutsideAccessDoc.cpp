/*
 * Gives filters access to a document's thermogram, object measurements and temperature conversion.
 * The probed data and its buffer are stored in the document's user data under one name, so access
 * objects on the same document share them. The probed view built from them belongs to a single
 * access object and its thermogram.
 */
#include "korvalis/document/FilterOutsideAccessDoc.h"

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"

namespace quarnet
{
OutsideAccessDocUserData::OutsideAccessDocUserData(ThermoDocProbedData* d, ThermoDocProbeTempBuffer* b)
    : data(d), buffer(b)
{
}

OutsideAccessDocUserData::~OutsideAccessDocUserData() = default;

FilterOutsideAccessDoc::FilterOutsideAccessDoc(ThermoDoc* document, CThermo* thermo)
    : m_document(document), m_thermo(thermo)
{
}

FilterOutsideAccessDoc::~FilterOutsideAccessDoc() = default;

CThermo* FilterOutsideAccessDoc::GetThermo()
{
    return m_thermo;
}

bool FilterOutsideAccessDoc::GetProbedData(CRefcountPtr<ThermoDocProbedData>& data,
                                           CRefcountPtr<ThermoDocProbeTempBuffer>& buffer)
{
    if (!m_document)
        return false;
    CUserDataContainer* userData = m_document->GetUserData();
    // Nothing under the name, or an entry of another type, gives null and leads to a new entry.
    auto* cached = dynamic_cast<OutsideAccessDocUserData*>(userData->GetData(OutsideAccessDocUserData::kName));
    if (!cached)
    {
        cached = new OutsideAccessDocUserData(ThermoDocProbedDataRef::Create(m_document, false),
                                              new ThermoDocProbeTempBuffer);
        userData->SetData(OutsideAccessDocUserData::kName, cached);
    }
    // An entry whose data could not be created stays stored, so later calls end here too.
    if (!cached->data || !cached->buffer)
        return false;
    data = cached->data;
    buffer = cached->buffer;
    return true;
}

bool FilterOutsideAccessDoc::GetMeasurement(const ObjectMeasurementKey& id, double* value)
{
    // Built at the first measurement and reused afterwards; if the data is unavailable it stays
    // null and the next call tries again.
    if (!m_probed)
    {
        CRefcountPtr<ThermoDocProbedData> data;
        CRefcountPtr<ThermoDocProbeTempBuffer> buffer;
        if (GetProbedData(data, buffer))
            m_probed = ProbedThermoDoc::Create(data, m_thermo, buffer, kProbedImageOptions);
    }
    return ReadProbedMeasurement(m_thermo, m_probed, id, value);
}

bool FilterOutsideAccessDoc::TemperaturesToIntensities(const ObjectMeasurementKey& id, const double* temperatures,
                                                       int count, double* intensities)
{
    // Works on the shared data directly, so no earlier GetMeasurement call is needed.
    CRefcountPtr<ThermoDocProbedData> data;
    CRefcountPtr<ThermoDocProbeTempBuffer> buffer;
    if (!GetProbedData(data, buffer))
        return false;
    return data->TemperaturesToIntensities(id, m_thermo, temperatures, count, intensities);
}
} // namespace quarnet
