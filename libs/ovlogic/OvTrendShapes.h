#pragma once
// The data of a trend over a measurement list: one trend object per shape name found on the
// list's images ("Sp1", "Ar2" ...), and for each image in the list's order the object's value
// there (a spot's temperature, the mean of a line or area). What the data keeps of an image is its
// values: an image read for them is given back at once (an image read before stays as it was).
// Values are read image by image. Made straight from images, the data reads them all before it
// is there; made over a list, it reads at once those of the images in memory and the others when
// asked (ReadNext), so that a window can fill the trend between the user's input. The images are
// held, so a list that changes or goes away later leaves the data as it was until it follows the
// list again (Follow).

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
    // Straight from images (tests, other sources): every value is read when it returns.
    explicit COvTrendShapes(std::vector<std::shared_ptr<CMeasurement>> images);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // The positions along the trend: the images, or more where objects were given more values.
    int GetPositionCount() const;
    CString GetImageName(int index) const;
    std::vector<Object>& GetObjects() { return m_objects; }
    const std::vector<Object>& GetObjects() const { return m_objects; }
    // -1 when no object has the name.
    int FindObject(const CString& name) const;

    // --- reading ---
    // The images whose values are still to be read (0: the data is whole).
    int GetWaitingCount() const { return m_waiting; }
    // Reads the values of the next image that waits for them; false when none waits.
    bool ReadNext();
    void ReadAll();
    // Images whose shapes changed (or that were read anew) since their values were taken wait for
    // them again; those in memory are read at once, the others keep showing their old values until
    // they are read. True when anything changed.
    bool Refresh();
    // The list's images as they are now (flags as when made): images new to the data wait for
    // their values, those no longer listed leave it, the others keep theirs. True when the images
    // changed.
    bool Follow(MeasurementList* list, int flags);
    // The images, in the trend's order.
    std::vector<std::shared_ptr<CMeasurement>> GetImages() const;

    // The straight line that fits an object's values best (least squares over the images that have
    // one): value = offset + slope * index; false with fewer than two values.
    static bool FitLine(const std::vector<double>& values, double& offset, double& slope);

private:
    struct Image
    {
        std::shared_ptr<CMeasurement> measurement;
        // Whether the values were taken, and what the image's values version was then.
        bool read = false;
        unsigned version = 0;
    };
    // Takes the values of the image at the index (reading it when it is not in memory).
    void ReadImage(size_t index);
    // The images that wait and are in memory, at once.
    void ReadThoseInMemory();
    void Wait(size_t index);
    // Objects no image has a value of any more (their shapes went) leave the trend.
    void DropObjectsWithoutValues();

    std::vector<Image> m_images;
    std::vector<Object> m_objects;
    int m_waiting = 0;
    // No image before this one waits.
    size_t m_next = 0;
};
} // namespace quarnet
