#include "korvalis/document/AnalysisExtrema.h"

#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
AnalysisExtrema::AnalysisExtrema(ThermoDoc* document) : AppMessageSubscriber(1), m_document(document)
{
    IPersistentFactory::Registry(GetFactory());
}

AnalysisExtrema::~AnalysisExtrema()
{
    IPersistentFactory::Unregistry(GetFactory());
}

void AnalysisExtrema::SetParameters(const ExtremaParameters& parameters)
{
    m_parameters = parameters;
    Update(5);
}

void AnalysisExtrema::Seek(const CompositeThermo*, std::vector<CPoint>& hot, std::vector<CPoint>& cold)
{
    hot.clear();
    cold.clear();
}

void AnalysisExtrema::SchedulePending(int level)
{
    m_pending = std::max(m_pending, level);
}

void AnalysisExtrema::Update(int)
{
    m_pending = -1;
}

void AnalysisExtrema::OnAppMessage(const AppMessage&) {}

void AnalysisExtrema::ConvertSpots() {}

void AnalysisExtrema::Save(IOStream*) const {}

void AnalysisExtrema::Load(IIStream* stream)
{
    IPersistentStatic::Load(stream);
}

void AnalysisExtrema::SaveImpl(IOStream*) const {}

int AnalysisExtrema::LoadImpl(IIStream*, const CString&)
{
    return 0;
}
} // namespace quarnet
