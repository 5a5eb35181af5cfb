/*
 * Answers what analysis objects ask of their owner by passing each question to the probed data.
 * Without data the answers are null, -1 or an empty list, so callers must be ready for those. Only
 * the image correction is kept here.
 */
#include "korvalis/probes/AnaObjectOwnerProbedThermoDoc.h"

#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ThermoDocProbedData.h"

namespace quarnet
{
AnaObjectOwnerProbedThermoDoc::AnaObjectOwnerProbedThermoDoc(ThermoDocProbedData* data) : m_data(data) {}

AnaObjectOwnerProbedThermoDoc::~AnaObjectOwnerProbedThermoDoc() = default;

CThermo* AnaObjectOwnerProbedThermoDoc::GetThermo()
{
    return m_data ? m_data->GetThermoPtr() : nullptr;
}

FilterWorkBuffers* AnaObjectOwnerProbedThermoDoc::GetFilterContext()
{
    return m_data ? m_data->GetFilterContext() : nullptr;
}

AnaFilter* AnaObjectOwnerProbedThermoDoc::GetImageCorrection()
{
    // The filter is built for the thermogram of the first call and is not rebuilt if GetThermo
    // later returns another. The member holds the reference; callers get a plain pointer.
    if (!m_imageCorrection)
        m_imageCorrection = AnaFilterEmissivity::ClassInfo::Instance().CreateFor(GetThermo());
    return m_imageCorrection;
}

int AnaObjectOwnerProbedThermoDoc::GetSelectedImageIndex()
{
    return m_data ? m_data->GetImageIndex() : -1;
}

ImageRangeOI* AnaObjectOwnerProbedThermoDoc::GetRangeOfInterest()
{
    return m_data ? m_data->GetRangeOI() : nullptr;
}

const CReferenceTemperature* AnaObjectOwnerProbedThermoDoc::GetReferenceTemperature()
{
    return m_data ? m_data->GetReferenceTemperature() : nullptr;
}

std::vector<AnaObject*> AnaObjectOwnerProbedThermoDoc::GetObjects()
{
    return m_data ? m_data->GetObjects() : std::vector<AnaObject*>{};
}
} // namespace quarnet
