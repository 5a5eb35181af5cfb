/*
 * Answers most requests by asking the document at that moment, with a fixed fallback when the
 * document pointer is null. The measuring objects are the exception: GetObjects clones them into a
 * list and reuses it while m_objectsValid is set. OnAppMessage only clears that flag, and the next
 * GetObjects call does the actual rebuild.
 */
#include "korvalis/document/ThermoDocProbedDataRef.h"

#include "kalo/core/AutomationState.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/AnaObjectOwnerProbedThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
ThermoDocProbedDataRef::ConditionStatesFiller& Filler()
{
    // Constructed on first use, so a filler can be set during static initialisation whatever the
    // order of the source files.
    static ThermoDocProbedDataRef::ConditionStatesFiller filler;
    return filler;
}
} // namespace

void ThermoDocProbedDataRef::SetConditionStatesFiller(ConditionStatesFiller filler)
{
    Filler() = std::move(filler);
}

ThermoDocProbedDataRef::ThermoDocProbedDataRef(ThermoDoc* document)
    : AppMessageSubscriber(1), m_document(document), m_owner(std::make_unique<AnaObjectOwnerProbedThermoDoc>(this))
{
}

ThermoDocProbedDataRef::~ThermoDocProbedDataRef()
{
    // Runs in the destructor body because m_owner, which the clones were made with, is destroyed
    // only after it.
    DeleteProbedObjects(m_objects);
}

CRefcountPtr<ThermoDocProbedData> ThermoDocProbedDataRef::Create(ThermoDoc* document, bool withAutomationState)
{
    CRefcountPtr<ThermoDocProbedDataRef> data(new ThermoDocProbedDataRef(document));
    if (withAutomationState)
    {
        data->m_automationState = new KaloAutomationState;
        // Calling an empty std::function throws, so without a filler the new state stays as
        // constructed.
        if (Filler())
            Filler()(*data->m_automationState);
    }
    return CRefcountPtr<ThermoDocProbedData>(static_cast<ThermoDocProbedData*>(data));
}

CRefcountPtr<ThermoDocProbedData> ThermoDocProbedDataRef::Clone()
{
    CRefcountPtr<ThermoDocProbedDataRef> copy(new ThermoDocProbedDataRef(m_document));
    // The filler is not run again; both references point to one state, and a change made through
    // either shows in the other.
    copy->m_automationState = m_automationState;
    return CRefcountPtr<ThermoDocProbedData>(static_cast<ThermoDocProbedData*>(copy));
}

void ThermoDocProbedDataRef::GetThermo(CRefcountPtr<CThermo>& thermo)
{
    thermo = m_document ? m_document->GetThermo() : nullptr;
}

int ThermoDocProbedDataRef::GetImageIndex()
{
    return m_document ? m_document->GetSelectedImageIndex() : 1;
}

int ThermoDocProbedDataRef::GetImageMask()
{
    return m_document ? m_document->GetImageMask() : 0;
}

CCorrectParameterSet* ThermoDocProbedDataRef::GetCorrectParameterSet()
{
    return m_document ? m_document->GetCorrectParameterSet(nullptr) : nullptr;
}

ImageRangeOI* ThermoDocProbedDataRef::GetRangeOI()
{
    return m_document ? m_document->GetRangeOI() : nullptr;
}

const CReferenceTemperature* ThermoDocProbedDataRef::GetReferenceTemperature()
{
    return m_document ? &m_document->GetReferenceTemperature() : nullptr;
}

AnaFilterList* ThermoDocProbedDataRef::GetFilterList()
{
    return m_document ? m_document->GetFilterList() : nullptr;
}

FilterWorkBuffers* ThermoDocProbedDataRef::GetFilterContext()
{
    return m_document ? m_document->GetAnaObjectOwner()->GetFilterContext() : nullptr;
}

// Pointers taken from an earlier call do not survive a rebuild, so fetch the list again after
// messages may have arrived instead of storing its elements.
const std::vector<AnaObject*>& ThermoDocProbedDataRef::GetObjects()
{
    if (!m_objectsValid)
    {
        // Set before cloning, so that a message arriving meanwhile can clear it again and force
        // another rebuild.
        m_objectsValid = 1;
        DeleteProbedObjects(m_objects);
        if (m_document)
            CloneMeasuringObjects(m_document->GetAnalysisObjects()->GetObjects(), m_owner.get(), m_objects);
    }
    return m_objects;
}

const ExtremaParameters* ThermoDocProbedDataRef::GetExtremaParameters()
{
    return m_document ? &m_document->GetAnalysisExtrema()->GetParameters() : nullptr;
}

KaloAutomationState* ThermoDocProbedDataRef::GetAutomationState()
{
    return m_automationState;
}

// Nothing is deleted here, so a caller still walking the list keeps its objects until the next
// GetObjects. The sender is not checked; a message about another document costs at most an extra
// cloning.
void ThermoDocProbedDataRef::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case 13:
    case 15:
    case 26:
    case 31:
    case 36:
        m_objectsValid = 0;
        break;
    // For example, 2 or 5 clears the flag, while 4, 6 or -1 leaves the clones in use.
    case 27:
        // Parameter 4 says the object copies stay good; the others that they are out of date.
        if ((message.param >= 0 && message.param <= 3) || message.param == 5)
            m_objectsValid = 0;
        break;
    default:
        break;
    }
}
} // namespace quarnet
