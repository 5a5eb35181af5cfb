#include "korvalis/analysis/ExtremaParameters.h"

#include "korvalis/analysis/AnalysisObjects.h"

namespace quarnet
{
bool ExtremaParameters::SeeksNothing() const
{
    if (perImage)
    {
        for (const ExtremaImageRecord& r : images)
            if ((r.seekHot || r.seekCold) && r.spotCount > 0)
                return false;
        return true;
    }
    return !((seekHot || seekCold) && spotCount > 0);
}

bool ExtremaParameters::IsHottestSpot() const
{
    return !perImage && seekHot && !seekCold && spotCount == 1 && seekArea == -1;
}

bool ToggleHottestSpot(const ExtremaParameters& current, ExtremaParameters& next)
{
    next = current;
    if (current.SeeksNothing())
    {
        next.perImage = 0;
        next.seekHot = 1;
        next.seekCold = 0;
        next.spotCount = 1;
        next.seekArea = -1;
        return true;
    }
    if (current.IsHottestSpot())
    {
        next.seekHot = 0;
        return true;
    }
    return false;
}
} // namespace quarnet
