#pragma once
// What the automatic hot and cold spots seek: one set of settings for the whole thermogram, or one
// per image of a composite thermogram.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

// One set of seek settings (five 32-bit values as stored).
struct ExtremaSeekParameters
{
    // The dialog's limits; stored values beyond them are clamped when read.
    static constexpr int kMaxSpotsNumber = 20;
    static constexpr int kMaxMinDistance = 1000;

    int seekHot = 0;
    int seekCold = 0;
    int spotsNumber = 1;
    int minDistance = 32; // image pixels
    int seekArea = -1;    // index of the area to search in; -1: the whole image

    bool operator==(const ExtremaSeekParameters&) const = default;

    // Hot or cold spots are sought and at least one of each kind.
    bool Seeks() const { return (seekHot || seekCold) && spotsNumber > 0; }

    // "seek_hot", "seek_cold", "seek_area", "spots_number", "min_distance" in this order.
    void SaveValues(IOStream* stream) const;
    // Reads the value of one of the five keys; false for any other key (the caller skips it).
    bool LoadValue(IIStream* stream, const CString& key);
};

// The settings of a document.
struct ExtremaParameters
{
    int individualImages = 0;
    ExtremaSeekParameters common;
    // With individual images: one set per image of a composite thermogram, in image order.
    std::vector<ExtremaSeekParameters> images;

    bool operator==(const ExtremaParameters&) const = default;

    // Nothing to seek: with individual images no per-image set seeks, without them the common
    // set does not.
    bool IsEmpty() const;
    // The single hottest spot over the whole image (the distance is not compared).
    bool IsDefault() const;
    // Hot and cold off in the common set and in every per-image set.
    void SwitchOff();
    // Whether the area of the index is searched: the common seek area without individual images,
    // any per-image seek area with them.
    bool UsesArea(int index) const;
};

// The Hottest Spot command: from nothing sought to the one hottest spot over the whole image
// (individual images off; the minimum distance and the per-image list are kept), and from the
// single hottest spot back to nothing (hot off). False for any other setting, which the user edits
// in the hot and cold spots dialog instead.
bool ToggleHottestSpot(const ExtremaParameters& current, ExtremaParameters& next);
} // namespace quarnet
