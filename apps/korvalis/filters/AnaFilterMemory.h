#pragma once
// The memory filter keeps an image of temperatures from one application of a chain to the next
// (from one frame of a sequence to the next) and combines the current temperatures with it: it
// loads them into the memory, adds them, subtracts them, swaps them with the stored ones or clears
// the memory. Apart from the swap it passes the temperatures through.
//
// Each filter keeps one memory per chain it runs for: the image chain's, each object's chain, and
// the image chain run again for an object are separate memories, so one never corrupts another.
// A memory fits the image it is used with; an image of another size starts a cleared one.

#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/MemoryKernel.h"
#include "korvalis/filters/NeighbourhoodFilter.h"

#include <map>
#include <mutex>

namespace quarnet
{
class AnaFilterMemory : public NeighbourhoodFilter
{
public:
    static constexpr int kTypeId = 9;
    // The number of chains a filter keeps memories for; past it the one used least recently goes.
    static constexpr size_t kMaxMemories = 64;

    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}
        // With a parent window the dialog opens with "Reset" selected; the chosen action, null on
        // Cancel. Without one: the action Reset.
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
    };

    explicit AnaFilterMemory(int action = e_MemoryReset);

    int GetAction() const { return m_action; }
    // Takes the action as it is (no normalisation) and tells the sinks.
    void SetAction(int action);

    // "Memory: " and the action's name part (nothing for an action outside 0 to 4).
    CString GetName() const override;
    // The memory dialog on the current action; on OK the selected action, OnFilterChanged, true.
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    // "action" (int), read as it was stored.
    void SaveValues(IOStream* stream) const override;
    bool LoadValue(IIStream* stream, const CString& key) override;

    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;

    // The memory the filter keeps for the chain; null when it has not run for it.
    const FilterMemoryImage* FindMemory(const AnaFilterList* chain) const;

protected:
    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

private:
    struct Slot
    {
        FilterMemoryImage image;
        unsigned long long lastUse = 0;
    };
    // Runs the frame's operation with the memory of the run's chain fitted to the image.
    template <class Frame> void WithMemory(FilterRun& run, int width, int height, Frame&& frame);

    int m_action;
    // Held through a whole application: the current memory belongs to one run at a time.
    std::mutex m_runLock;
    mutable std::mutex m_mapLock;
    // By the chain's serial number, never its address (a later chain may reuse a freed address).
    std::map<unsigned long long, Slot> m_memories;
    unsigned long long m_uses = 0;
    double* m_current = nullptr;
};
} // namespace quarnet
