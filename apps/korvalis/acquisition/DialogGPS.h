#pragma once
// The GPS page of the tools panel: the captioned stand-in page.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class CDialogGPS : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 7, "GPS Data"); }
};
} // namespace quarnet
