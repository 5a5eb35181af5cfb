#pragma once
// The optics page of the tools panel: the captioned stand-in page. It knows no camera optics
// records, so it can never be filled from an image.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class ThermoDoc;

class OpticsDialog : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 3, "Optics"); }
    // Whether the page could be filled from the camera record of the document's image (none: the
    // page without an image).
    BOOL LoadFromImage(ThermoDoc*) { return FALSE; }
};
} // namespace quarnet
