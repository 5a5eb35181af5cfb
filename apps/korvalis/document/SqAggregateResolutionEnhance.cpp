/*
 * Turns a group of microscan frames into one image of twice the width and height. CanAggregate
 * checks the whole sequence first, from frame info and sizes up to loading pixels. The inherited
 * Aggregate then loads each group, allocates the doubled result and calls Combine, which asks the
 * enhancer and falls back to plain interleaving when that reports failure.
 */
#include "korvalis/document/SqAggregateResolutionEnhance.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalop/VariocamResolutionEnhancer.h"
#include "korvalis/document/ImageSequence.h"

#include <algorithm>

namespace quarnet
{
namespace
{
class ResolutionEnhanceClassInfo : public CSqAggregate::ClassInfo
{
public:
    ResolutionEnhanceClassInfo() : ClassInfo("QV001790", "Enhance resolution (RE)", 4) {}
    CRefcountPtr<CSqAggregate> Create() const override
    {
        return CRefcountPtr<CSqAggregate>(new SqAggregateResolutionEnhance);
    }
};

// Returns FALSE in every case, so that callers can report the reason and refuse in one statement.
BOOL MissingData(CString* error)
{
    if (error)
        *error = TranslateText("QV001644", "This sequence does not have resolution enhancement data.") +
                 CString(" (RE microscan).");
    return FALSE;
}
} // namespace

CSqAggregate::ClassInfo& SqAggregateResolutionEnhanceClassInfo()
{
    // Function-local because the registration in another source file calls this during static
    // construction, when a namespace-level object here might not exist yet.
    static auto* info = new ResolutionEnhanceClassInfo;
    return *info;
}

SqAggregateResolutionEnhance::SqAggregateResolutionEnhance()
    : m_enhancer(std::make_unique<VariocamSequenceResolutionEnhancer>())
{
}

// Defined here, where the enhancer's type is complete. The header only declares that type, and the
// unique_ptr cannot delete an incomplete one.
SqAggregateResolutionEnhance::~SqAggregateResolutionEnhance() = default;

BOOL SqAggregateResolutionEnhance::CanAggregate(const ImageSequence& set, CString* error) const
{
    if (!CSqAggregate::CanAggregate(set, error))
        return FALSE;
    const int count = set.GetFrameCount();
    if (count < 4)
    {
        if (error)
            *error = TranslateText("QV001643", "There are not enough images in the sequence.");
        return FALSE;
    }
    // All frames are compared by type and size before any is loaded, which keeps the costly
    // loading below for sequences that could qualify.
    CSize size;
    for (int i = 0; i < count; ++i)
    {
        CPreloadImage* frame = set.GetFrame(i);
        if (!frame || frame->GetInfo().typeId != kMicroscanTypeId)
            return MissingData(error);
        const CSize frameSize = frame->GetSize();
        if (i == 0)
            size = frameSize;
        else if (frameSize.cx != size.cx || frameSize.cy != size.cy)
        {
            if (error)
                *error = TranslateText("QV001645", "Resolution of this sequence cannot be enhanced.");
            return FALSE;
        }
    }
    // The checks above guarantee at least four frames and no null one, so the frames are used here
    // without a test. One frame with microscan data is enough, and the loop stops at it.
    for (int i = 0; i < 4; ++i)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        if (set.GetFrame(i)->LoadThermo(thermo, CKalo::lfPixels) && VariocamResolutionEnhancer::IsWithMicroscan(thermo))
            return TRUE;
    }
    return MissingData(error);
}

void SqAggregateResolutionEnhance::Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress,
                                           int steps)
{
    if (!m_enhancer->CalculateRE(sources, result))
        InterleaveResolutionFallback(sources, result);
    AdvanceProgress(progress, steps);
}

void InterleaveResolutionFallback(const std::vector<CThermo*>& sources, CThermo* result)
{
    if (sources.empty() || !result->m_raw)
        return;
    const CThermo* first = sources.front();
    // The image rectangle of the first frame, kept inside what the result can hold.
    const int left = 0;
    const int top = 0;
    // Half the result's size limits the area, so the largest column written, 2 * (right - 1) + 1,
    // stays inside the row; the same holds for the rows.
    const int right = std::min(first->m_width, result->m_width / 2);
    const int bottom = std::min(first->m_height, result->m_height / 2);
    const size_t outStride = static_cast<size_t>(result->RawDataWidth());
    // Cleared first because skipped frames, or a result larger than twice the source, leave pixels
    // that nothing below writes.
    std::fill(result->m_raw, result->m_raw + outStride * static_cast<size_t>(result->m_height), WORD(0));
    for (int q = 0; q < 4; ++q)
    {
        // With fewer than four sources the index wraps around: two sources are used in the order
        // 0, 1, 0, 1.
        const CThermo* frame = sources[static_cast<size_t>(q) % sources.size()];
        if (!frame->m_raw || frame->m_width < right || frame->m_height < bottom)
            continue;
        const size_t inStride = static_cast<size_t>(frame->RawDataWidth());
        // Bit 0 of q selects the column and bit 1 the row within the 2 x 2 block. Frame 2 has dx =
        // 0 and dy = 1, so its pixel at column 5, row 3 lands at column 10, row 7.
        const int dx = q & 1;
        const int dy = q >> 1;
        for (int y = top; y < bottom; ++y)
        {
            const WORD* in = frame->m_raw + static_cast<size_t>(y) * inStride;
            WORD* out = result->m_raw + static_cast<size_t>(2 * y + dy) * outStride;
            for (int x = left; x < right; ++x)
                out[left + 2 * (x - left) + dx] = in[x];
        }
    }
}
} // namespace quarnet
