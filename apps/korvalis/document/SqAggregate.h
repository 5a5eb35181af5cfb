#pragma once
// The sequence aggregates: the ways a group of frames is combined into one (thin out, minimum,
// maximum, average, median, resolution enhancement). Each has one class info, a function-local
// singleton registered in the imaging library's ordered registry during static construction; the
// aggregation dialog lists them in registry order and lets the chosen one create an aggregate.

#include "basalt/RefCount.h"
#include "kalo/types/KaloRegistry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

class CWnd;

namespace quarnet
{
class CPreloadImage;
class CThermo;
class ImageSequence;

class CSqAggregate : public IRefCounterT<CRefCountMultiThreadModel>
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
        // A new aggregate of the class.
        virtual CRefcountPtr<CSqAggregate> Create() const = 0;

    private:
        const char* m_nameKey;
        const char* m_defaultName;
        int m_minFrames;
    };

    virtual int ResultWidth(int sourceWidth) const { return sourceWidth; }
    virtual int ResultHeight(int sourceHeight) const { return sourceHeight; }
    // Whether the whole image set can be aggregated; on FALSE the reason goes into error when
    // one is given. Compound frames are refused.
    virtual BOOL CanAggregate(const ImageSequence& set, CString* error) const;
    // Combines the first count frames into one image, advancing the progress bar by one per frame
    // read. Null when none of the frames could be read.
    virtual CRefcountPtr<CPreloadImage> Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames,
                                                  CWnd* progress, int count);
    // Fills the result's raw buffer from the loaded frames.
    virtual void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) = 0;

    // Frames that could not be read since the aggregate was made.
    int GetUnreadableCount() const { return m_unreadable; }

protected:
    int m_unreadable = 0;
};

// Keeps the first frame of every group; reads nothing.
class CSqAggregateThinOut : public CSqAggregate
{
public:
    CRefcountPtr<CPreloadImage> Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames, CWnd* progress,
                                          int count) override;
    void Combine(const std::vector<CThermo*>&, CThermo*, CWnd*, int) override {}
};

class CSqAggregateMin : public CSqAggregate
{
public:
    void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) override;
};

class CSqAggregateMax : public CSqAggregate
{
public:
    void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) override;
};

// The mean per pixel; the result's double plane keeps the unrounded value.
class CSqAggregateAverage : public CSqAggregate
{
public:
    void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) override;
};

class CSqAggregateMedian : public CSqAggregate
{
public:
    void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) override;
};

// The median selection of n values: exact for 3, 4 and 5, selection networks of medians of three
// beyond (the values are not reordered; x is scratch space the selection may overwrite).
WORD MedianSelect(WORD* x, int n);

// Advances a progress bar (a CProgressCtrl; anything else is left alone) by steps.
void AdvanceProgress(CWnd* progress, int steps);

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
