#pragma once
// The image metadata page of the tools panel: the captioned stand-in page until the metadata list
// is built.

#include "basalt/CaptionedPage.h"

namespace quarnet
{
class ImageMetadataWindow : public CCaptionedPage
{
public:
    BOOL Create(CWnd* parent) { return CCaptionedPage::Create(parent, 2, "Image Metadata", 80); }
};
} // namespace quarnet
