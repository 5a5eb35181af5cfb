#pragma once
// The emissivity and ambient maps page of the tools panel: the captioned stand-in page, which
// lists no places.

#include "basalt/CaptionedPage.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
class EmisMapView : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 4, "Emissivity/Ambient Maps"); }
    // Whether the message changed whether the view has places.
    bool OnAppMessage(const AppMessage&) { return false; }
    bool HasPlaces() const { return false; }
};
} // namespace quarnet
