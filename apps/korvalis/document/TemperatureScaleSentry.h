#pragma once
// Gives the docking temperature-scale pane the palette front end of the document on show, or a
// neutral one (the user's palette defaults over no image) while no image set is open.

#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class DialogTemperatureScale;

class TemperatureScaleSentry : public AppMessageSubscriber
{
public:
    // Subscribes and binds the pane to the neutral front end.
    explicit TemperatureScaleSentry(DialogTemperatureScale* pane);
    // The main frame's print preview starts (1: nothing) or ends (0: the pane is bound to the last
    // created document again, or to the neutral front end without one).
    void SetPreviewMode(int preview);
    void OnAppMessage(const AppMessage& message) override;

private:
    void BindNeutral();

    DialogTemperatureScale* m_pane;
};
} // namespace quarnet
