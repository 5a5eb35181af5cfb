#pragma once
// Resolution enhancement of microscan sequences: each group of frames becomes one image of twice
// the width and height. The enhancement library computes it; when it cannot, the first four
// frames of the group are interleaved into the doubled image.

#include "korvalis/document/SqAggregate.h"

#include <memory>

namespace quarnet
{
class VariocamSequenceResolutionEnhancer;

class SqAggregateResolutionEnhance : public CSqAggregate
{
public:
    SqAggregateResolutionEnhance();
    ~SqAggregateResolutionEnhance() override;

    int ResultWidth(int sourceWidth) const override { return 2 * sourceWidth; }
    int ResultHeight(int sourceHeight) const override { return 2 * sourceHeight; }
    // No compound frame, at least four frames, all of the microscan image type and of one size,
    // and microscan data in one of the first four.
    BOOL CanAggregate(const ImageSequence& set, CString* error) const override;
    void Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps) override;

    // The image type of microscan sequences.
    static constexpr int kMicroscanTypeId = 23;

private:
    std::unique_ptr<VariocamSequenceResolutionEnhancer> m_enhancer;
};

// Frames 0-3 (repeated when fewer) into the four pixels of each 2 x 2 block of the result.
void InterleaveResolutionFallback(const std::vector<CThermo*>& sources, CThermo* result);
} // namespace quarnet
