#pragma once
// Tells the document's palette front end when analysis objects, corrections or the composite
// choice changed, so that its automatic range is computed again.

#include "korvalis/shell/AppMessageSubscriber.h"

#include <cstdint>

namespace quarnet
{
class ThermoDoc;

class ThermoDocScaleSentry : public AppMessageSubscriber
{
public:
    explicit ThermoDocScaleSentry(ThermoDoc* document);
    int IsPending() const { return m_pending; }
    void OnAppMessage(const AppMessage& message) override;

private:
    void RangeChanged(int imageWide);

    ThermoDoc* m_document;
    int32_t m_pending = 0;
};
} // namespace quarnet
