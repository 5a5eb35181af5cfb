#pragma once
// The image information page of the tools panel: the captioned stand-in page until the information
// list is built.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class CameraInfoWindow : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 0, "Image Info", 120); }
};
} // namespace quarnet
