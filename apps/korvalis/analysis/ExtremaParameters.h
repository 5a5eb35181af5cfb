#pragma once
// What the automatic hot and cold spots seek: for the whole image set at once, or per image.

#include <vector>

namespace quarnet
{
// The seek of one image in per-image mode (five 32-bit values as stored).
struct ExtremaImageRecord
{
    int seekHot = 0;
    int seekCold = 0;
    int spotCount = 0;
    int reserved1 = 0;
    int reserved2 = 0;
    bool operator==(const ExtremaImageRecord&) const = default;
};

struct ExtremaParameters
{
    int perImage = 0;
    int seekHot = 0;
    int seekCold = 0;
    int spotCount = 0;
    int reserved = 0;
    int seekArea = -1; // -1: the whole image
    std::vector<ExtremaImageRecord> images;
    bool operator==(const ExtremaParameters&) const = default;

    // No hot or cold spot with a spot count above 0 is sought (per image: in no image record).
    bool SeeksNothing() const;
    // Exactly one hot spot over the whole image, not per image, no cold spots.
    bool IsHottestSpot() const;
};

// The Hottest Spot command: from nothing sought to the one hottest spot, and from the hottest spot
// back to nothing (hot seeking off). False for any other setting, which the user edits in the
// hot and cold spots dialog instead.
bool ToggleHottestSpot(const ExtremaParameters& current, ExtremaParameters& next);
} // namespace quarnet
