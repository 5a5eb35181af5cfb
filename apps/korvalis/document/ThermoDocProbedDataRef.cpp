#include "korvalis/document/ThermoDocProbedDataRef.h"

#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
ThermoDocProbedDataRef::ThermoDocProbedDataRef(ThermoDoc* document, int options)
    : m_document(document), m_options(options)
{
}

CThermo* ThermoDocProbedDataRef::GetThermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

FilterWorkBuffers* ThermoDocProbedDataRef::GetFilterContext()
{
    return m_document ? m_document->GetAnaObjectOwner()->GetFilterContext() : ThermoDocProbedData::GetFilterContext();
}

AnaFilterList* ThermoDocProbedDataRef::GetImageChain()
{
    return m_document ? m_document->GetFilterList() : ThermoDocProbedData::GetImageChain();
}

std::vector<AnaObject*> ThermoDocProbedDataRef::GetObjects() const
{
    return m_document ? m_document->GetAnalysisObjects()->GetObjects() : std::vector<AnaObject*>{};
}
} // namespace quarnet
