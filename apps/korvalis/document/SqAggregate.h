#pragma once
// The sequence aggregates: the ways a group of frames is combined into one (thin out, minimum,
// maximum, average, median, resolution enhancement). Each has one class info, a function-local
// singleton registered in the imaging library's ordered registry during static construction; the
// aggregation dialog lists them in registry order.

#include "basalt/RefCount.h"
#include "kalo/types/KaloRegistry.h"
#include "win/String.h"

#include <vector>

class CWnd;

namespace quarnet
{
class CPreloadImage;

class CSqAggregate
{
public:
    class ClassInfo : public super_base
    {
    public:
        ClassInfo(const char* nameKey, const char* defaultName, int minFrames)
            : super_base(0), m_nameKey(nameKey), m_defaultName(defaultName), m_minFrames(minFrames)
        {
        }
        // The translated name shown in the method list.
        virtual CString GetName() const;
        virtual BOOL IsAvailable() const { return TRUE; }
        // The smallest group size the method accepts.
        virtual int GetMinFrames() const { return m_minFrames; }
        // A new aggregate of the class; null while the class's combination is not in the program.
        virtual CSqAggregate* Create() const { return nullptr; }

    private:
        const char* m_nameKey;
        const char* m_defaultName;
        int m_minFrames;
    };

    virtual ~CSqAggregate() = default;
    // Combines the first count frames into one image; advances the progress bar by one per frame
    // read. Null when the frames cannot be combined.
    virtual CRefcountPtr<CPreloadImage> Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames,
                                                  CWnd* progress, int count) = 0;
};

// The class infos of the aggregates in registry order (the method list's order).
std::vector<CSqAggregate::ClassInfo*> GetAggregateClassInfos();

// The class infos themselves.
CSqAggregate::ClassInfo& SqAggregateResolutionEnhanceClassInfo();
CSqAggregate::ClassInfo& SqAggregateThinOutClassInfo();
CSqAggregate::ClassInfo& SqAggregateAverageClassInfo();
CSqAggregate::ClassInfo& SqAggregateMinClassInfo();
CSqAggregate::ClassInfo& SqAggregateMaxClassInfo();
CSqAggregate::ClassInfo& SqAggregateMedianClassInfo();
} // namespace quarnet
