#pragma once
// The picture export page for the word processor in the tools panel: the captioned stand-in page.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class CDialogMultiExport : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 6, "MSO Picture Export"); }
};

// Whether the word-processor connection found the word processor usable. There is none on this
// system, so it starts false; tests set it.
bool IsWordProcessorUsable();
void SetWordProcessorUsable(bool usable);
} // namespace quarnet
