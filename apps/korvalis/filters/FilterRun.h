#pragma once
// One application of a filter chain: the chain, the image chain it follows (for an object), the
// thermogram whose arrays are filtered, the margin the run keeps valid around an object, the
// owner's work buffers and the outside access.

#include "korvalis/filters/AnaFilterMetadata.h"

#include <cstddef>
#include <vector>

namespace quarnet
{
class AnaFilterList;
class CThermo;
class FilterOutsideAccess;
struct FilterWorkBuffers;

class FilterRun
{
public:
    // A null access becomes the shared null access; null buffers make the run use private ones.
    FilterRun(AnaFilterList* list, AnaFilterList* parentList, CThermo* thermo, int margin,
              FilterWorkBuffers* buffers, FilterOutsideAccess* access);
    ~FilterRun();
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;

    // The scratch array resized to count doubles (new elements 0); null for count 0.
    double* GetScratch(size_t count);
    // The memory array likewise.
    double* GetMemory(size_t count);
    // The run records of the chain while filters may record them, else null.
    AnaFilterMetadataMap* GetMetadataMap() const;
    void SetRecordMetadata(int record) { recordMetadata = record; }
    FilterOutsideAccess& GetAccess() const { return *access; }

    AnaFilterList* list;
    AnaFilterList* parentList;
    CThermo* thermo;
    int margin;
    std::vector<double>* scratch;
    FilterWorkBuffers* buffers;
    FilterOutsideAccess* access;
    int recordMetadata = 1;
    // The chain's values are copied over the final array when the chain ends (the image's run):
    // a filter need not put them there itself.
    bool finalCopiedAfter = false;

private:
    FilterWorkBuffers* m_ownBuffers = nullptr;
};
} // namespace quarnet
