#include "ovlogic/OvTrendShapes.h"

#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet
{
COvTrendShapes::COvTrendShapes(MeasurementList* list, int flags)
{
    if (list)
        m_images = (flags & 1) ? list->GetSortedList() : list->GetItems();
    Collect();
}

COvTrendShapes::COvTrendShapes(std::vector<std::shared_ptr<CMeasurement>> images) : m_images(std::move(images))
{
    Collect();
}

CString COvTrendShapes::GetImageName(int index) const
{
    if (index < 0 || index >= GetImageCount() || !m_images[static_cast<size_t>(index)])
        return CString();
    return m_images[static_cast<size_t>(index)]->GetDisplayName();
}

int COvTrendShapes::GetPositionCount() const
{
    size_t count = m_images.size();
    for (const Object& object : m_objects)
        count = std::max(count, object.values.size());
    return static_cast<int>(count);
}

int COvTrendShapes::FindObject(const CString& name) const
{
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void COvTrendShapes::Collect()
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    const size_t count = m_images.size();
    for (size_t image = 0; image < count; ++image)
    {
        CMeasurement* measurement = m_images[image].get();
        // An image that cannot be read (damaged, gone) has no values; the others still count.
        if (!measurement || !measurement->LoadImage())
            continue;
        for (const COvShapePtr& shape : measurement->ShapeCollection().GetShapes())
        {
            if (!shape || shape->IsExcluded() || shape->GetName().IsEmpty() || shape->GetKind() == COvShape::kindNote)
                continue;
            const OvShapeValues values = shape->GetValues(measurement->GetThermo());
            if (!values.valid)
                continue;
            int at = FindObject(shape->GetName());
            if (at < 0)
            {
                m_objects.push_back(Object{shape->GetName(), shape->GetKind(), true, std::vector<double>(count, none)});
                at = static_cast<int>(m_objects.size()) - 1;
            }
            m_objects[static_cast<size_t>(at)].values[image] = values.mean;
        }
    }
}

bool COvTrendShapes::FitLine(const std::vector<double>& values, double& offset, double& slope)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(values[i]))
        {
            const double x = static_cast<double>(i);
            n += 1;
            sx += x;
            sy += values[i];
            sxx += x * x;
            sxy += x * values[i];
        }
    if (n < 2)
        return false;
    const double d = n * sxx - sx * sx;
    if (!(std::fabs(d) > 0))
        return false;
    slope = (n * sxy - sx * sy) / d;
    offset = (sy - slope * sx) / n;
    return std::isfinite(slope) && std::isfinite(offset);
}
} // namespace quarnet
