#pragma once
// The picture export page for the word processor in the tools panel: the captioned stand-in page.

#include "basalt/CaptionedPage.h"
#include "korvalis/reports/WordConnection.h"

namespace quarnet
{
class CDialogMultiExport : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 6, "MSO Picture Export"); }
};
} // namespace quarnet
