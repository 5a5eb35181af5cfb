/*
 * Stores and judges the settings of the search for hot and cold spots. Either the common set or
 * the sets in images are in force, as individualImages says, and IsEmpty and UsesArea ask only
 * those in force.
 */
#include "korvalis/analysis/ExtremaParameters.h"

#include "basalt/Stream.h"
#include "korvalis/analysis/AnalysisObjects.h"

#include <algorithm>

namespace quarnet
{
void ExtremaSeekParameters::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("seek_hot");
    stream->WriteBool(seekHot);
    stream->BeginRecordOut("seek_cold");
    stream->WriteBool(seekCold);
    stream->BeginRecordOut("seek_area");
    stream->WriteInt(seekArea);
    stream->BeginRecordOut("spots_number");
    stream->WriteInt(spotsNumber);
    stream->BeginRecordOut("min_distance");
    stream->WriteInt(minDistance);
}

// Returns false without reading when the key is not one of these, so the caller can still handle
// it.
bool ExtremaSeekParameters::LoadValue(IIStream* stream, const CString& key)
{
    // Each spot costs a pass over the image and the distance test squares the distance: a crafted
    // record must not ask for billions of passes or overflow the test.
    if (key == "seek_hot")
        seekHot = stream->ReadBool() ? 1 : 0;
    else if (key == "seek_cold")
        seekCold = stream->ReadBool() ? 1 : 0;
    else if (key == "seek_area")
        seekArea = stream->ReadInt();
    else if (key == "spots_number")
        spotsNumber = std::clamp(stream->ReadInt(), 0, kMaxSpotsNumber);
    else if (key == "min_distance")
        minDistance = std::clamp(stream->ReadInt(), 0, kMaxMinDistance);
    else
        return false;
    return true;
}

bool ExtremaParameters::IsEmpty() const
{
    // With individual images but an empty list this is true: nothing is sought.
    if (individualImages)
        return std::none_of(images.begin(), images.end(), [](const ExtremaSeekParameters& p) { return p.Seeks(); });
    return !common.Seeks();
}

// The minimum distance is not compared, so settings that differ only there still count as the
// default.
bool ExtremaParameters::IsDefault() const
{
    return !individualImages && common.seekHot && !common.seekCold && common.spotsNumber == 1 &&
           common.seekArea == -1;
}

// Clears both kinds of set whichever is in force, so a later change of mode does not revive a
// search. Areas, counts and distances are kept.
void ExtremaParameters::SwitchOff()
{
    common.seekHot = common.seekCold = 0;
    for (ExtremaSeekParameters& p : images)
        p.seekHot = p.seekCold = 0;
}

bool ExtremaParameters::UsesArea(int index) const
{
    if (!individualImages)
        return common.seekArea == index;
    return std::any_of(images.begin(), images.end(),
                       [index](const ExtremaSeekParameters& p) { return p.seekArea == index; });
}

// Empty settings become the single hottest spot, and that default is switched off again. Other
// settings return false, with next an unchanged copy of current.
bool ToggleHottestSpot(const ExtremaParameters& current, ExtremaParameters& next)
{
    next = current;
    if (current.IsEmpty())
    {
        next.individualImages = 0;
        next.common.seekHot = 1;
        next.common.seekCold = 0;
        next.common.spotsNumber = 1;
        next.common.seekArea = -1;
        return true;
    }
    if (current.IsDefault())
    {
        // Clearing the hot flag is enough, since IsDefault has just established that cold is off.
        next.common.seekHot = 0;
        return true;
    }
    return false;
}
} // namespace quarnet
