/*
 * Finds an image's raw-frame interface by a run-time cast; a null image gives null.
 */
#include "kalo/core/SuperFrameCalibration.h"

#include "kalo/core/PreloadImage.h"

namespace quarnet
{
IRawFrameSource* GetRawFrameSource(CPreloadImage* image)
{
    return dynamic_cast<IRawFrameSource*>(image);
}
} // namespace quarnet
