#pragma once
// Keeps derived state of the document in step with its changes: the cached minimum and maximum of
// the picture on show (message 39 at the next idle moment after they may have changed) and the
// recomputation of filters that use the values of other analysis objects.

#include "korvalis/shell/AppMessageSubscriber.h"

#include <cstdint>

namespace quarnet
{
struct AnaObjectId;
class ThermoDoc;

class ThermoDocWatch : public AppMessageSubscriber
{
public:
    explicit ThermoDocWatch(ThermoDoc* document);

    // The minimum of the thermogram on show (whole image), the maximum into max when given;
    // computed once after each change. Without a thermogram the values stay uncomputed (1, 0).
    double GetExtremes(double* max);
    int IsSuspended() const { return m_suspended; }

    void OnAppMessage(const AppMessage& message) override;

private:
    void Invalidate();
    void Recompute(const AnaObjectId& key);

    ThermoDoc* m_document;
    double m_min = 1.0;
    double m_max = 0.0;
    int32_t m_changed = 0;
    int32_t m_suspended = 0;
};
} // namespace quarnet
