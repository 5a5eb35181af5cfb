#pragma once
// The frame of the filters that compute each output pixel from a small window of input pixels
// around it (averaging, median, memory, dilation, erosion). A filter supplies two kernels: the
// rectangle kernel computes the outputs of every pixel of a rectangle (used for the image and for
// areas), the pixel rule the output of one pixel (used for spots and lines). The frame decides which
// pixels are computed, where the outputs go and which pixels reach the final array:
// - image: the whole image from values into work, then work copied into values;
// - area: the area's rectangle grown by the run's margin, cut to the image, into the scratch
//   array, copied back into values, then the area copies its own pixels into the final array;
// - spot: the square of the run's margin around the spot's pixel, cut to the image, through the
//   pixel rule, copied back, then the spot's pixel into the final array;
// - line: the square of the run's margin around each pixel of the line's pixel list; every output
//   is computed from the unchanged values (each pixel once, however many squares hold it), then the
//   squares are copied back and the line's pixels reach the final array.
// Only the neighbourhood of an object is computed, never the whole image. Rows of the rectangle
// kernels are spread over worker threads; spots and lines run on the calling thread.

#include "korvalis/filters/AnaFilter.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class FilterRun;

class NeighbourhoodFilter : public AnaFilter
{
public:
    using AnaFilter::AnaFilter;

    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;

    // Calls body(first, last) for ranges of the rows first..last - 1 on worker threads and returns
    // when all have run. Rows must not depend on each other's outputs.
    template <class Body> static void ForEachRowRange(int first, int last, const Body& body)
    {
        ForEachRowRangeImpl(first, last, &CallBody<Body>, &body);
    }

    // The pixels of a line object's pixel list that lie in the clip rectangle, in list
    // order; false for an object that is not drawn through vertices.
    static bool GetLinePixels(const AnaObject& object, const RECT& clip, std::vector<POINT>& pixels);

protected:
    // The rectangle kernel: the outputs of every pixel of rect (half-open, inside the image) from
    // input into output, both row-major arrays of width x height; only rect's pixels of output are
    // written. The default runs the pixel rule for each pixel, rows spread over worker threads.
    virtual void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height);
    // The pixel rule: the output of the pixel (x, y) of the image, written to output at its own
    // index. Called for spots and lines on the calling thread, and by the default rectangle kernel
    // from worker threads (so it must not change the filter).
    virtual void ComputePixel(int x, int y, const double* input, double* output, int width, int height) = 0;

private:
    using RowRangeFn = void (*)(const void* body, int first, int last);
    template <class Body> static void CallBody(const void* body, int first, int last)
    {
        (*static_cast<const Body*>(body))(first, last);
    }
    static void ForEachRowRangeImpl(int first, int last, RowRangeFn fn, const void* body);
};
} // namespace quarnet
