#pragma once
// Resolution enhancement of microscan sequences. The enhancement itself belongs to a camera
// maker's library that is not part of this system: every calculation fails, so callers keep their
// own fallback. Whether a thermogram carries microscan data is answered by a query that a host
// (or a test) may install; without one no thermogram has it.

#include <functional>
#include <vector>

namespace quarnet
{
class CThermo;

class VariocamSequenceResolutionEnhancer
{
public:
    VariocamSequenceResolutionEnhancer();
    ~VariocamSequenceResolutionEnhancer();
    VariocamSequenceResolutionEnhancer(const VariocamSequenceResolutionEnhancer&) = delete;
    VariocamSequenceResolutionEnhancer& operator=(const VariocamSequenceResolutionEnhancer&) = delete;

    // Fills the raw buffer of result (twice the frames' width and height) from the frames in
    // order; non-zero on success. Always 0 here: the enhancement library is absent.
    int CalculateRE(const std::vector<CThermo*>& frames, CThermo* result);
};

class VariocamResolutionEnhancer
{
public:
    using MicroscanQuery = std::function<bool(const CThermo*)>;

    // Whether the thermogram holds microscan data for resolution enhancement.
    static bool IsWithMicroscan(const CThermo* thermo);
    // Installs the query IsWithMicroscan answers with (empty: no thermogram has microscan data);
    // returns the previous one.
    static MicroscanQuery SetMicroscanQuery(MicroscanQuery query);
};
} // namespace quarnet
