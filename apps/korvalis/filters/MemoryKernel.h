#pragma once
// What the memory filter does at one pixel and over a rectangle, over plain arrays: the stored
// value M and the current input V give the new M and the output.

#include "win/Types.h"

#include <cstddef>
#include <vector>

namespace quarnet
{
enum MemoryAction
{
    e_MemoryLoad = 0,  // M := V, output V
    e_MemoryPlus = 1,  // M := M + V, output V
    e_MemoryMinus = 2, // M := M - V, output V
    e_MemorySwap = 3,  // output the old M, then M := V
    e_MemoryReset = 4, // M := 0, output V
    // any other action (only from a record): M unchanged, output V
};

// Applies the action to the stored value m for the input v; returns the output.
inline double MemoryAt(int action, double& m, double v)
{
    switch (action)
    {
    case e_MemoryLoad:
        m = v;
        return v;
    case e_MemoryPlus:
        m += v;
        return v;
    case e_MemoryMinus:
        m -= v;
        return v;
    case e_MemorySwap:
    {
        const double old = m;
        m = v;
        return old;
    }
    case e_MemoryReset:
        m = 0.0;
        return v;
    default:
        return v;
    }
}

// MemoryAt for every pixel of the rectangle (half-open, cut to the image): values and out are
// image-sized arrays (out may be values), memory is the image-sized memory; rows are split over
// the parallel loops.
void MemoryKernel(int action, const RECT& rect, const double* values, double* out, double* memory, int width,
                  int height);

// One stored image of the memory filter. It fits the image it is used with: an image of another
// size starts a new, cleared memory (keeping the old values in their linear order would shift
// them to other rows).
class FilterMemoryImage
{
public:
    // The memory for an image of that size; cleared when the size changed. Null for an empty image.
    double* Fit(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::vector<double>& GetValues() const { return m_values; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<double> m_values;
};
} // namespace quarnet
