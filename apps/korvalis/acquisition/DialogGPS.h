#pragma once
// The GPS page of the tools panel: the GPS position stored with the document's current image,
// the search for the frame nearest to a typed position, and the map of the current position.

#include "afx/Dialog.h"
#include "basalt/GPSCoordinates.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class ThermoDoc;

class CDialogGPS : public CDialog, public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 358;
    enum : int
    {
        kLatitude = 608,
        kLongitude = 609,
        kHeight = 610,
        kFindFrame = 620,
        kMap = 686
    };

    CDialogGPS();
    ~CDialogGPS() override;
    BOOL Create(CWnd* parent);

    void OnAppMessage(const AppMessage& message) override;
    // Shows the document's current position (none: "No GPS data.").
    void Refresh(ThermoDoc* document);
    void OnFindFrame();
    void OnMap();
    // The timer's tick: refreshes for the remembered document.
    void OnRefreshTimer();

    bool IsRefreshPending() const { return m_timer != 0; }
    int GetRefreshCount() const { return m_refreshes; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void KillRefreshTimer();

    CGPSCoordinates m_searched;
    int m_hasSearched = 0;
    ThermoDoc* m_pending = nullptr;
    ThermoDoc* m_shown = nullptr;
    uintptr_t m_timer = 0;
    int m_refreshes = 0;
};
} // namespace quarnet
