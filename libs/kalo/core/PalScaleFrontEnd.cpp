/*
 * Builds a palette scale on a single-thermogram host, passes each new thermogram on to that host
 * and counts the reports of changed range sources.
 */
#include "kalo/core/PalScaleFrontEnd.h"

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"

namespace quarnet
{
// m_host is declared before m_scale, so it is already set when the scale's initialiser
// dereferences it.
PalScaleFrontEndSingleThermo::PalScaleFrontEndSingleThermo()
    : m_host(new PalScaleHostSingleThermo()), m_scale(std::make_unique<PalScale>(*m_host))
{
}

PalScaleFrontEndSingleThermo::~PalScaleFrontEndSingleThermo()
{
    // The scale goes before its host.
    m_scale.reset();
}

void PalScaleFrontEndSingleThermo::SetThermo(CThermo* thermo, const void* sender)
{
    m_host->SetThermo(thermo, sender);
}

void PalScaleFrontEndSingleThermo::OnRangeSourceChanged(int, int)
{
    ++m_rangeSourceChanges;
}
} // namespace quarnet
