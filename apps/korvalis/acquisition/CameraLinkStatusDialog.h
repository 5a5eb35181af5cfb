#pragma once
// The camera status page of the tools panel. Without a camera link in this build it is the
// captioned stand-in page.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class CameraLinkStatusDialog : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 8, "Camera Status"); }
};
} // namespace quarnet
