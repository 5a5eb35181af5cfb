#pragma once
// What filters may reach outside the array they filter (measurements of other analysis objects,
// the conversion of temperatures back into raw values). A run always has one: the null access
// where nothing is available.

namespace quarnet
{
class FilterOutsideAccess
{
public:
    virtual ~FilterOutsideAccess() = default;
};

// Nothing outside the array is available.
class FilterOutsideAccessNull : public FilterOutsideAccess
{
public:
    // One shared instance for runs that were given no access.
    static FilterOutsideAccessNull& Instance();
};
} // namespace quarnet
