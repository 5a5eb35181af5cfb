#pragma once
// Seeking the hottest and the coldest pixels of a thermogram: up to a number of spots of each
// kind, each at least a distance from the spots found before it, in the whole image or in one
// area, among the pixels whose values lie in the range of interest. The search compares raw
// 16-bit values and runs its rows on the parallel-for workers; the result does not depend on how
// the rows are split among them.

#include "korvalis/analysis/AreaRegionBuilder.h"
#include "korvalis/analysis/ExtremaParameters.h"
#include "win/Geometry.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class AnalysisObjects;
class CThermo;
class CompositeThermo;

// Where to search: the region of a seek area, in the pixels of the image searched.
class ExtremaSeekArea
{
public:
    virtual ~ExtremaSeekArea() = default;
    // The region of the seek area index; null to search the whole image. The region stays the
    // implementation's.
    virtual HRGN GetSeekRegion(int seekArea) = 0;
};

// The document's areas: the shape region (the area's own pixel mask does not apply) of the area
// object with the index; null for an index below 0 or one that names no area.
class DocumentExtremaSeekArea : public ExtremaSeekArea
{
public:
    explicit DocumentExtremaSeekArea(const AnalysisObjects* objects) : m_objects(objects) {}
    HRGN GetSeekRegion(int seekArea) override;

private:
    const AnalysisObjects* m_objects;
};

// Another seek area's region moved by (dx, dy): the composite's regions seen from one of its
// images. The moved copy is kept until the next call.
class OffsetExtremaSeekArea : public ExtremaSeekArea
{
public:
    OffsetExtremaSeekArea(ExtremaSeekArea* inner, int dx, int dy) : m_inner(inner), m_dx(dx), m_dy(dy) {}
    HRGN GetSeekRegion(int seekArea) override;

private:
    ExtremaSeekArea* m_inner;
    int m_dx;
    int m_dy;
    RegionHandle m_copy;
};

// One search: the settings, the value range (thermogram value units; applies when low < high)
// and the seek area (none: the whole image).
struct ExtremaSeekJob
{
    ExtremaSeekParameters parameters;
    double low = 0;
    double high = 0;
    ExtremaSeekArea* area = nullptr;
};

// A pixel with its raw value; x = -1: none.
struct PointAndValue
{
    int x = -1;
    int y = -1;
    uint16_t value = 0;
};

// Searches one image; the points found (image pixels) are appended to the lists, hot and cold
// each in the order found. An image without raw pixels adds nothing.
void SeekInImage(const ExtremaSeekJob& job, const CThermo* image, std::vector<CPoint>& hot,
                 std::vector<CPoint>& cold);

// One image of a composite thermogram (null when it is not present) and its top-left corner in
// the composite's pixels.
struct ExtremaSeekImage
{
    const CThermo* image = nullptr;
    CPoint place;
};

// The images of a composite thermogram in image order.
std::vector<ExtremaSeekImage> GetExtremaSeekImages(const CompositeThermo& thermo);

// Searches a thermogram of one image or a composite of several, with the common settings or with
// one set per image. The lists are replaced by the points found, in the composite's pixels. With
// common settings over several images the spots of all images are merged: the hottest (coldest)
// first, thinned by the minimum distance, cut to the spots number.
void SeekExtrema(const ExtremaParameters& settings, double low, double high, ExtremaSeekArea* area,
                 const std::vector<ExtremaSeekImage>& images, std::vector<CPoint>& hot, std::vector<CPoint>& cold);
void SeekExtrema(const ExtremaParameters& settings, double low, double high, ExtremaSeekArea* area,
                 const CompositeThermo& thermo, std::vector<CPoint>& hot, std::vector<CPoint>& cold);
} // namespace quarnet
