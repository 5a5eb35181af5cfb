/*
 * Releases whichever of the two references is set, document before application, while Quit leaves
 * a trace and touches neither pointer.
 */
#include "korvalis/reports/WordAutomationHolder.h"

#include "basalt/CallTrace.h"
#include "com/Dispatch.h"

namespace quarnet
{
WordAutomationHolder::~WordAutomationHolder()
{
    if (m_document)
        m_document->Release();
    if (m_application)
        m_application->Release();
    TraceCall("WordAutomationHolder released");
}

void WordAutomationHolder::Quit()
{
    TraceCall("WordAutomationHolder::Quit");
}
} // namespace quarnet
