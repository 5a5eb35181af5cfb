#pragma once
// The data of a trend over a measurement list: one trend object per shape name found on the
// list's images ("Sp1", "Ar2" ...), and for each image in the list's order the object's value
// there (a spot's temperature, the mean of a line or area). The data is read once when made: the
// images are held, so a list that changes or goes away later leaves the data as it was.

#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CMeasurement;
class MeasurementList;

class COvTrendShapes
{
public:
    struct Object
    {
        CString name;
        int kind = 0;
        // Shown in the trend (the user may switch objects off).
        bool shown = true;
        // One value per image; NaN where the image has no such shape or no values.
        std::vector<double> values;
    };

    // flags 1: the list's sorted order, else the order its images were added in.
    COvTrendShapes(MeasurementList* list, int flags);
    // Straight from images (tests, other sources).
    explicit COvTrendShapes(std::vector<std::shared_ptr<CMeasurement>> images);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // The positions along the trend: the images, or more where objects were given more values.
    int GetPositionCount() const;
    CString GetImageName(int index) const;
    std::vector<Object>& GetObjects() { return m_objects; }
    const std::vector<Object>& GetObjects() const { return m_objects; }
    // -1 when no object has the name.
    int FindObject(const CString& name) const;

    // The straight line that fits an object's values best (least squares over the images that have
    // one): value = offset + slope * index; false with fewer than two values.
    static bool FitLine(const std::vector<double>& values, double& offset, double& slope);

private:
    void Collect();

    std::vector<std::shared_ptr<CMeasurement>> m_images;
    std::vector<Object> m_objects;
};
} // namespace quarnet
