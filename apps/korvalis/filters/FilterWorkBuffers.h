#pragma once
// Work memory that the image chain and every object chain of one owner (a document or a probed
// document) share: three growable arrays of doubles that keep their storage between runs. Only one
// run uses them at a time.

#include <vector>

namespace quarnet
{
struct FilterWorkBuffers
{
    // The memory filter's stored image.
    std::vector<double> memory;
    // The working copy in which an object's chain runs.
    std::vector<double> work;
    // Intermediate results of one filter.
    std::vector<double> scratch;
};
} // namespace quarnet
