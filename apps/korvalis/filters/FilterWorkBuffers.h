#pragma once
// Work memory that the filter runs of all objects of one document share: three growable arrays of
// doubles.

#include <vector>

namespace quarnet
{
struct FilterWorkBuffers
{
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> third;
};
} // namespace quarnet
