/*
 * Combines the temperatures of a run with an image kept from the chain's earlier runs. Each Apply
 * override goes through WithMemory, which finds the chain's memory, fits it to the image and sets
 * m_current; the base class then does the pass, and ComputeRect and ComputePixel work on that
 * pointer. m_runLock covers the whole application, while m_mapLock covers only access to the map.
 */
#include "korvalis/filters/AnaFilterMemory.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DialogFilterMemory.h"
#include "korvalis/filters/FilterRun.h"

#include <algorithm>

namespace quarnet
{
AnaFilterMemory::ClassInfo& AnaFilterMemory::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> AnaFilterMemory::ClassInfo::Create(CWnd* parent, const CPoint*, FilterOutsideAccess*) const
{
    if (!parent)
        return CRefcountPtr<AnaFilter>(new AnaFilterMemory(e_MemoryReset));
    CDialogFilterMemory dialog(e_MemoryReset, parent);
    if (dialog.DoModal() != IDOK)
        return {};
    return CRefcountPtr<AnaFilter>(new AnaFilterMemory(dialog.GetAction()));
}

AnaFilterMemory::AnaFilterMemory(int action) : NeighbourhoodFilter(&ClassInfo::Instance()), m_action(action) {}

void AnaFilterMemory::SetAction(int action)
{
    m_action = action;
    NotifyChanged();
}

CString AnaFilterMemory::GetName() const
{
    CString name = TranslateText(CString("**(S0159_Memory):")) + " ";
    switch (m_action)
    {
    case e_MemoryLoad:
        name += TranslateText("D0211", "Load");
        break;
    case e_MemoryPlus:
        name += "+";
        break;
    case e_MemoryMinus:
        name += "-";
        break;
    case e_MemorySwap:
        name += "<->";
        break;
    case e_MemoryReset:
        name += TranslateText("D0215", "Reset");
        break;
    default:
        break;
    }
    return name;
}

bool AnaFilterMemory::Edit(AnaObject*, CWnd* parent, const CPoint*, FilterOutsideAccess*)
{
    CDialogFilterMemory dialog(m_action, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    SetAction(dialog.GetAction());
    return true;
}

void AnaFilterMemory::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("action");
    stream->WriteInt(m_action);
}

bool AnaFilterMemory::LoadValue(IIStream* stream, const CString& key)
{
    if (key != "action")
        return false;
    // Set directly, not through SetAction, so loading sends no change event.
    m_action = stream->ReadInt();
    return true;
}

template <class Frame> void AnaFilterMemory::WithMemory(FilterRun& run, int width, int height, Frame&& frame)
{
    // Held until the frame has finished, because m_current is one member for all runs: a second
    // thread running the filter for another chain would otherwise switch the memory in the middle
    // of a pass. The mutex is not recursive, so a frame must not apply the same filter again.
    std::lock_guard run_guard(m_runLock);
    {
        std::lock_guard guard(m_mapLock);
        const unsigned long long key = run.list ? run.list->GetSerial() : 0;
        auto found = m_memories.find(key);
        if (found == m_memories.end())
        {
            // Makes room before inserting, so the map never exceeds kMaxMemories: with 64 slots
            // taken, a 65th chain replaces the one with the smallest stamp. If the replaced chain
            // runs again, it begins with a new slot.
            if (m_memories.size() >= kMaxMemories)
                m_memories.erase(std::min_element(m_memories.begin(), m_memories.end(),
                                                  [](const auto& a, const auto& b)
                                                  { return a.second.lastUse < b.second.lastUse; }));
            found = m_memories.emplace(key, Slot{}).first;
        }
        found->second.lastUse = ++m_uses;
        // The pointer outlives m_mapLock: map nodes do not move when others are added or erased,
        // and slots are erased and fitted only here, behind m_runLock.
        m_current = found->second.image.Fit(width, height);
    }
    if (!m_current)
        return;
    // Clears m_current on the way out, also when the frame throws. Being declared after run_guard,
    // it is destroyed first, so the pointer is null again before another run can enter.
    struct Clear
    {
        double*& current;
        ~Clear() { current = nullptr; }
    } clear{m_current};
    frame();
}

void AnaFilterMemory::ApplyImage(double* values, double* work, int width, int height, FilterRun& run)
{
    // The qualified call skips virtual dispatch; a plain ApplyImage would come back to this
    // override and lock m_runLock twice.
    WithMemory(run, width, height, [&] { NeighbourhoodFilter::ApplyImage(values, work, width, height, run); });
}

void AnaFilterMemory::ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                                 FilterRun& run)
{
    WithMemory(run, width, height, [&] { NeighbourhoodFilter::ApplyPoint(object, values, final, width, height, run); });
}

void AnaFilterMemory::ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run)
{
    WithMemory(run, width, height, [&] { NeighbourhoodFilter::ApplyArea(object, values, final, width, height, run); });
}

void AnaFilterMemory::ApplyLine(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run)
{
    WithMemory(run, width, height, [&] { NeighbourhoodFilter::ApplyLine(object, values, final, width, height, run); });
}

const FilterMemoryImage* AnaFilterMemory::FindMemory(const AnaFilterList* chain) const
{
    std::lock_guard guard(m_mapLock);
    const auto found = m_memories.find(chain ? chain->GetSerial() : 0);
    // Points into the map, so the filter keeps ownership and the image is gone once its slot is
    // replaced.
    return found == m_memories.end() ? nullptr : &found->second.image;
}

void AnaFilterMemory::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    if (m_current)
        MemoryKernel(m_action, rect, input, output, m_current, width, height);
}

void AnaFilterMemory::ComputePixel(int x, int y, const double* input, double* output, int width, int height)
{
    if (!m_current || x < 0 || y < 0 || x >= width || y >= height)
        return;
    // Row by row: x 2, y 1 in an image 320 wide gives index 322, the same in memory, input and
    // output.
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    output[i] = MemoryAt(m_action, m_current[i], input[i]);
}
} // namespace quarnet
