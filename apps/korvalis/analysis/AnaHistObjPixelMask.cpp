// The area's own pixel mask.
#include "korvalis/analysis/AnaHistObj.h"

namespace quarnet
{
void AnaHistObj::SetPixelMask(PixelMask* mask)
{
    m_pixelMask = mask ? mask : static_cast<PixelMask*>(new CPixelMaskAuto);
    m_regionStale = true;
}
} // namespace quarnet
