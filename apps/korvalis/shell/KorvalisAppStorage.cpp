// Loading or saving the thermogram document through a structured storage, for the automation
// interface.
#include "afx/DocTemplate.h"
#include "afx/FrameWnd.h"
#include "afx/Ole.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Error.h"
#include "win/Exception.h"

namespace quarnet
{
void KorvalisApp::TransferStorage(IStorage* storage, BOOL save)
{
    if (!CanOpenImages())
        return;
    if (ThermoDoc* doc = GetThermoDoc())
    {
        doc->TransferStorage(storage, save);
        return;
    }
    ThermoDoc* doc = m_thermoTemplate ? dynamic_cast<ThermoDoc*>(m_thermoTemplate->CreateNewDocument()) : nullptr;
    if (!doc)
        AfxThrowOleException(E_FAIL);
    try
    {
        CFrameWnd* frame = m_thermoTemplate->CreateNewFrame(doc, nullptr);
        if (!frame)
            AfxThrowOleException(E_FAIL);
        m_thermoTemplate->InitialUpdateFrame(frame, doc, FALSE);
        doc->TransferStorage(storage, save);
        m_thermoTemplate->InitialUpdateFrame(frame, doc, TRUE);
    }
    catch (...)
    {
        // The document made for the transfer goes again; the caller hears the failure.
        if (GetThermoDoc() == doc)
            doc->OnCloseDocument();
        throw;
    }
}
} // namespace quarnet
