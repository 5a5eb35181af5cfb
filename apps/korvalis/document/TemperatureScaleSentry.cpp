/*
 * Decides which palette front end the temperature-scale pane shows, driven by application messages
 * and by the end of a print preview. The pane is held as a plain pointer and may be null, in which
 * case nothing is bound. A presented document supplies its own front end, and a restarted image
 * set puts the neutral one back.
 */
#include "korvalis/document/TemperatureScaleSentry.h"

#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/PaletteDefaults.h"

namespace quarnet
{
TemperatureScaleSentry::TemperatureScaleSentry(DialogTemperatureScale* pane) : AppMessageSubscriber(1), m_pane(pane)
{
    BindNeutral();
}

void TemperatureScaleSentry::BindNeutral()
{
    if (!m_pane)
        return;
    CRefcountPtr<PalScaleFrontEndSingleThermo> neutral(new PalScaleFrontEndSingleThermo());
    GetPaletteDefaults().ApplyTo(*neutral->GetPalScale());
    m_pane->SetPalScaleFrontEnd(neutral);
}

void TemperatureScaleSentry::SetPreviewMode(int preview)
{
    if (preview || !m_pane)
        return;
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        m_pane->SetPalScaleFrontEnd(document->GetPalScaleFrontEnd());
    else
        BindNeutral();
}

void TemperatureScaleSentry::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::CollectionReset:
        // The reset concerns the document's scale, not the pane: the palette defaults are written
        // into it and no front end is bound here.
        if (auto* collection = dynamic_cast<CCollection*>(message.source); collection && collection->GetDocument())
            GetPaletteDefaults().ApplyTo(*collection->GetDocument()->GetPalScale());
        break;
    case AppMsg::FirstFramePresented:
        // A message from any other kind of source fails the cast and leaves the pane's binding
        // alone.
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source); document && m_pane)
            m_pane->SetPalScaleFrontEnd(document->GetPalScaleFrontEnd());
        break;
    case AppMsg::ImageSetRestarted:
        BindNeutral();
        break;
    default:
        break;
    }
}
} // namespace quarnet
