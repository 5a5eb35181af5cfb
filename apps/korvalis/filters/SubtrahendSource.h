#pragma once
// The face of the thermogram document's subtrahend cache that the subtraction filter uses: file
// subtrahends are loaded once per path and shared by the filters that name them, in-memory ones
// come with a live frame. The document layer installs the finder; without a document there is no
// cache, and the filter then takes and finds nothing.

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class CThermo;

class SubtrahendSource
{
public:
    virtual ~SubtrahendSource() = default;
    // Takes (acquire) or gives back one use of the file; taking a file not loaded yet loads it.
    // False with the reason in error (when given) when the file cannot be loaded.
    virtual bool Use(const CString& path, bool acquire, CString* error) = 0;
    // Drops the subtrahends no filter uses and nothing else holds.
    virtual void Purge() = 0;
    // The prepared subtrahend of a file in use, or null.
    virtual CRefcountPtr<CThermo> GetByPath(const CString& path) = 0;
    // The prepared subtrahend made from an in-memory thermogram (registered on first request), or
    // null.
    virtual CRefcountPtr<CThermo> GetByThermo(CThermo* thermo) = 0;
};

// The cache of the current thermogram document; null when there is none.
using SubtrahendSourceFinder = SubtrahendSource* (*)();
void SetSubtrahendSourceFinder(SubtrahendSourceFinder finder);
SubtrahendSource* GetDocumentSubtrahendCache();
} // namespace quarnet
