#pragma once
// The temperature-scale pane: shows the palette scale of a front end as a colour bar with its
// labels and repaints when the scale changes. The pane holds a reference to its front end; binding
// another one lets the old one go.

#include "afx/Wnd.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"

namespace quarnet
{
class DialogTemperatureScale : public CWnd, private PalScaleEventSink
{
public:
    DialogTemperatureScale();
    ~DialogTemperatureScale() override;
    DialogTemperatureScale(const DialogTemperatureScale&) = delete;
    DialogTemperatureScale& operator=(const DialogTemperatureScale&) = delete;

    // Binds the pane to the front end (null: none) and repaints.
    void SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd);
    PalScaleFrontEnd* GetPalScaleFrontEnd() const { return m_frontEnd; }
    // How often the bound scale announced a change since binding (the pane repaints each time).
    int GetChangeCount() const { return m_changes; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;
    void Unbind();

    CRefcountPtr<PalScaleFrontEnd> m_frontEnd;
    PalScale* m_scale = nullptr;
    int m_changes = 0;
};
} // namespace quarnet
