/*
 * Collects the mean temperature of equally named shapes over a series of images, one row per name
 * and one slot per image, with NaN where an image has no value. Reading can be spread out:
 * ReadThoseInMemory takes the images already loaded, and ReadNext takes one more at each call
 * until it returns false. Refresh and Follow keep the table in step with changed values and with a
 * changed list. They share m_waiting, the number of unread images, and m_next, where ReadNext
 * resumes; each change of an image's read flag has to keep both right.
 */
#include "ovlogic/OvTrendShapes.h"

#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quarnet
{
namespace
{
constexpr double kTrendNoValue = std::numeric_limits<double>::quiet_NaN();

// Bit 1 of flags picks the sorted order, otherwise the list's own order is used. The order
// matters, as an image's position is its slot in each object's values.
std::vector<CMeasurementPtr> TrendListImages(MeasurementList* list, int flags)
{
    if (!list)
        return {};
    return (flags & 1) ? list->GetSortedList() : list->GetItems();
}
} // namespace

// Reads only what is loaded already, so building the table from a long list stays cheap; the rest
// is left to ReadNext or ReadAll.
COvTrendShapes::COvTrendShapes(MeasurementList* list, int flags)
{
    for (CMeasurementPtr& image : TrendListImages(list, flags))
        m_images.push_back(Image{std::move(image)});
    m_waiting = static_cast<int>(m_images.size());
    ReadThoseInMemory();
}

// Unlike the constructor for a list, this one reads each image before it returns, loading those
// that are not in memory.
COvTrendShapes::COvTrendShapes(std::vector<std::shared_ptr<CMeasurement>> images)
{
    for (CMeasurementPtr& image : images)
        m_images.push_back(Image{std::move(image)});
    m_waiting = static_cast<int>(m_images.size());
    ReadAll();
}

CString COvTrendShapes::GetImageName(int index) const
{
    if (index < 0 || index >= GetImageCount() || !m_images[static_cast<size_t>(index)].measurement)
        return CString();
    return m_images[static_cast<size_t>(index)].measurement->GetDisplayName();
}

// The larger of the image count and the longest row, so a row with more slots than there are
// images is still covered in full.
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

std::vector<std::shared_ptr<CMeasurement>> COvTrendShapes::GetImages() const
{
    std::vector<CMeasurementPtr> images;
    images.reserve(m_images.size());
    for (const Image& image : m_images)
        images.push_back(image.measurement);
    return images;
}

// Fills column index of the table from one image. It serves first reads and repeated ones;
// m_waiting drops only if the image was marked unread.
void COvTrendShapes::ReadImage(size_t index)
{
    Image& entry = m_images[index];
    const bool again = entry.read;
    // Marked as read before the load is tried, so an image that fails to load is not tried again
    // by each ReadNext.
    if (!entry.read)
    {
        entry.read = true;
        --m_waiting;
    }
    // The old column is cleared first, so a shape that was deleted, renamed or excluded since the
    // last read leaves no stale value.
    for (Object& object : m_objects)
        if (index < object.values.size())
            object.values[index] = kTrendNoValue;
    CMeasurement* measurement = entry.measurement.get();
    if (!measurement)
        return;
    // Must be asked before LoadImage, as it decides whether the image is released again at the
    // end.
    const bool inMemory = measurement->IsLoaded() != FALSE;
    // An image that cannot be read (damaged, gone) has no values; the others still count.
    if (measurement->LoadImage())
        for (const COvShapePtr& shape : measurement->ShapeCollection().GetShapes())
        {
            if (!shape || shape->IsExcluded() || shape->GetName().IsEmpty() || shape->GetKind() == COvShape::kindNote)
                continue;
            const OvShapeValues values = shape->GetValues(measurement->GetThermo());
            if (!values.valid)
                continue;
            // Shapes are matched by name alone. A new name gets a row of NaN for all images; if
            // two shapes in one image share a name, the later one's mean takes the slot and the
            // row keeps the kind of the first.
            int at = FindObject(shape->GetName());
            if (at < 0)
            {
                m_objects.push_back(Object{shape->GetName(), shape->GetKind(), true,
                                           std::vector<double>(m_images.size(), kTrendNoValue)});
                at = static_cast<int>(m_objects.size()) - 1;
            }
            std::vector<double>& slots = m_objects[static_cast<size_t>(at)].values;
            if (index < slots.size())
                slots[index] = values.mean;
        }
    // Refresh compares this version with the current one to tell whether the column is out of
    // date.
    entry.version = measurement->GetValuesVersion();
    // The values are what the trend keeps: an image read for them alone is given back.
    if (!inMemory)
        measurement->ReleaseImage();
    // Only a repeated read can take the last value away from an object, so a first read skips the
    // search.
    if (again)
        DropObjectsWithoutValues();
}

// Stops as soon as nothing is waiting. It leaves m_next alone, because ReadNext skips images that
// are already read.
void COvTrendShapes::ReadThoseInMemory()
{
    for (size_t i = 0; i < m_images.size() && m_waiting > 0; ++i)
        if (!m_images[i].read && m_images[i].measurement && m_images[i].measurement->IsLoaded())
            ReadImage(i);
}

bool COvTrendShapes::ReadNext()
{
    for (; m_next < m_images.size(); ++m_next)
        if (!m_images[m_next].read)
        {
            // m_next moves past the image before the read, so the next call goes on behind it.
            ReadImage(m_next++);
            return true;
        }
    return false;
}

void COvTrendShapes::ReadAll()
{
    while (ReadNext())
    {
    }
}

// Puts a read image back in the queue. Its old values stay in the table until ReadImage replaces
// them. m_next is moved back if needed, or ReadNext, which only goes forward, would pass the image
// by.
void COvTrendShapes::Wait(size_t index)
{
    if (!m_images[index].read)
        return;
    m_images[index].read = false;
    ++m_waiting;
    m_next = std::min(m_next, index);
}

bool COvTrendShapes::Refresh()
{
    bool changed = false;
    for (size_t i = 0; i < m_images.size(); ++i)
    {
        const Image& entry = m_images[i];
        if (!entry.read || !entry.measurement || entry.measurement->GetValuesVersion() == entry.version)
            continue;
        changed = true;
        // An image in memory is read again at once; one that would have to be loaded is left for
        // ReadNext. True therefore means that something changed, not that the new values are all
        // in.
        if (entry.measurement->IsLoaded())
            ReadImage(i);
        else
            Wait(i);
    }
    return changed;
}

// Takes over a changed list without reading known images again. With A, B, C becoming C, A, slot 0
// is filled from old slot 2 and slot 1 from old slot 0, while B's column is gone. Returns false if
// the same images stand in the same order.
bool COvTrendShapes::Follow(MeasurementList* list, int flags)
{
    const std::vector<CMeasurementPtr> now = TrendListImages(list, flags);
    if (now.size() == m_images.size() &&
        std::equal(now.begin(), now.end(), m_images.begin(),
                   [](const CMeasurementPtr& a, const Image& b) { return a == b.measurement; }))
        return false;
    // Maps each image to its old position; if an image is listed twice, emplace keeps the first
    // one.
    std::unordered_map<const CMeasurement*, size_t> before;
    for (size_t i = 0; i < m_images.size(); ++i)
        before.emplace(m_images[i].measurement.get(), i);
    std::vector<Image> images;
    std::vector<std::vector<double>> values(m_objects.size(), std::vector<double>(now.size(), kTrendNoValue));
    m_waiting = 0;
    for (size_t j = 0; j < now.size(); ++j)
    {
        const auto it = before.find(now[j].get());
        if (it == before.end())
        {
            images.push_back(Image{now[j]});
            ++m_waiting;
            continue;
        }
        // The entry is copied with its read flag and version, so an image still waiting is counted
        // again in m_waiting, which was reset to 0 above.
        images.push_back(m_images[it->second]);
        m_waiting += images.back().read ? 0 : 1;
        for (size_t o = 0; o < m_objects.size(); ++o)
            if (it->second < m_objects[o].values.size())
                values[o][j] = m_objects[o].values[it->second];
    }
    m_images = std::move(images);
    for (size_t o = 0; o < m_objects.size(); ++o)
        m_objects[o].values = std::move(values[o]);
    // Unread images may now stand anywhere, so the search starts from the front again. Objects
    // whose values all belonged to removed images are dropped next.
    m_next = 0;
    DropObjectsWithoutValues();
    ReadThoseInMemory();
    return true;
}

void COvTrendShapes::DropObjectsWithoutValues()
{
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [](const Object& object) {
                                       return std::none_of(object.values.begin(), object.values.end(),
                                                           [](double v) { return std::isfinite(v); });
                                   }),
                    m_objects.end());
}

// Least-squares line through the finite values, with the slot number as x, so gaps keep their
// width. {20, NaN, 24} gives n = 2, sx = 2, sy = 44, sxx = 4, sxy = 48 and d = 4, hence slope 2
// and offset 20.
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
    // One point fixes no slope. offset and slope are left untouched on this return and the next
    // one.
    if (n < 2)
        return false;
    const double d = n * sxx - sx * sx;
    // Written as a negated comparison so that a NaN in d is refused too, as well as a zero that
    // would be divided by.
    if (!(std::fabs(d) > 0))
        return false;
    slope = (n * sxy - sx * sy) / d;
    offset = (sy - slope * sx) / n;
    return std::isfinite(slope) && std::isfinite(offset);
}
} // namespace quarnet
