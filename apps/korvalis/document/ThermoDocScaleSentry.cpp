/*
 * Turns messages from its own document into range notices for the palette front end, passing 1 for
 * image-wide changes and 0 for a single object. A removal is only noted in m_pending and reported
 * once the picture has been refiltered.
 */
#include "korvalis/document/ThermoDocScaleSentry.h"

#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
bool HasExtent(const void* data)
{
    // The pointer is cast unchecked to AnaObject, so call this only for messages whose data is
    // one.
    if (!data)
        return false;
    const int base = GetAnaObjectBaseType(static_cast<const AnaObject*>(data)->GetType());
    return base == 1 || base == 3 || base == 8;
}
} // namespace

ThermoDocScaleSentry::ThermoDocScaleSentry(ThermoDoc* document) : AppMessageSubscriber(1), m_document(document) {}

void ThermoDocScaleSentry::RangeChanged(int imageWide)
{
    m_document->GetPalScaleFrontEnd()->OnRangeSourceChanged(imageWide, 0);
}

void ThermoDocScaleSentry::OnAppMessage(const AppMessage& message)
{
    // Messages met while the document is busy are dropped, not queued; a removal then leaves
    // m_pending untouched.
    if (m_document->IsBusy() || message.source != static_cast<AppMessageSender*>(m_document))
        return;
    switch (message.code)
    {
    case AppMsg::ObjectAdded:
        if (HasExtent(message.data))
            RangeChanged(0);
        break;
    case AppMsg::ObjectChanged:
        // Null data means no single object is concerned, so param 2 without data reports 1, with a
        // suitable object 0, and param 4 reports nothing.
        if ((!message.data || HasExtent(message.data)) &&
            ((message.param >= 0 && message.param <= 3) || message.param == 5))
            RangeChanged(message.data ? 0 : 1);
        break;
    case AppMsg::ObjectRemoved:
        // A flag, not a count: several removals before one refiltering give a single notice.
        if (HasExtent(message.data))
            m_pending = 1;
        break;
    case AppMsg::PictureRefiltered:
        if (m_pending)
        {
            m_pending = 0;
            RangeChanged(0);
        }
        break;
    case AppMsg::CompositeOrMaskChanged:
        RangeChanged(1);
        break;
    default:
        break;
    }
}
} // namespace quarnet
