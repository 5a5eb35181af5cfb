#pragma once
// The convolution kernel dialog's preview of the document on show: the current image as a picture
// of its own, filtered by the document's image chain and the kernel being edited.

namespace quarnet
{
// Makes the kernel dialog find the latest document's current image (idempotent).
void InstallKernelPreviewSource();
} // namespace quarnet
