/*
 * Null-tolerant questions about a document: without one, or without a thermogram where one is
 * needed, they answer false or 0, and the setter does nothing.
 */
#include "korvalis/document/ThermoDocQueries.h"

#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
bool IsMultiImageDocument(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_imageCount > 1;
}

bool HasImageMetadata(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_metadata;
}

bool HasGPSFrame(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_gps;
}

bool HasGPSData(ThermoDoc* doc)
{
    if (!doc)
        return false;
    // A time sequence of two frames counts even without a GPS frame, one of a single frame does
    // not. The sequence is touched only after IsTimeSequence has agreed.
    return HasGPSFrame(doc) || (doc->IsTimeSequence() && doc->GetImageSequence()->GetFrameCount() > 1);
}
} // namespace quarnet

namespace quarnet
{
unsigned GetDocumentImageMask(ThermoDoc* doc)
{
    return doc ? static_cast<unsigned>(doc->GetImageMask()) : 0u;
}

void SetDocumentImageMask(ThermoDoc* doc, unsigned mask)
{
    if (doc)
        doc->SetImageMask(static_cast<int>(mask));
}
} // namespace quarnet
