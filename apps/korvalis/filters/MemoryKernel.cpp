/*
 * Applies one memory action to the pixels of a rectangle and owns the stored image that the action
 * reads and changes. Fit yields an array of width times height values, the layout MemoryKernel
 * expects for its memory argument.
 */
#include "korvalis/filters/MemoryKernel.h"

#include "win/Parallel.h"

#include <algorithm>

namespace quarnet
{
void MemoryKernel(int action, const RECT& rect, const double* values, double* out, double* memory, int width,
                  int height)
{
    const int left = std::max<int>(rect.left, 0);
    const int right = std::min<int>(rect.right, width);
    const int top = std::max<int>(rect.top, 0);
    const int bottom = std::min<int>(rect.bottom, height);
    if (left >= right || top >= bottom)
        return;
    concurrency::parallel_for(top, bottom,
                              [&](int y)
                              {
                                  const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
                                  for (int x = left; x < right; ++x)
                                  {
                                      const size_t i = row + static_cast<size_t>(x);
                                      // The input is passed by value before the output is written,
                                      // so both may be one array: a swap with 5 stored and 8
                                      // coming in outputs 5 and stores 8.
                                      out[i] = MemoryAt(action, memory[i], values[i]);
                                  }
                              });
}

double* FilterMemoryImage::Fit(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Both sides are compared, not the pixel count: going from 4 x 6 to 6 x 4 clears the memory
    // too.
    if (width != m_width || height != m_height)
    {
        m_values.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0);
        m_width = width;
        m_height = height;
    }
    return m_values.data();
}
} // namespace quarnet
