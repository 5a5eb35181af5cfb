#pragma once
// The "Image Info" page of the tools panel: a property/value grid describing the thermogram on
// show (camera, file, frame counter, serial number, size, date and time, time since the previous
// live frame, calibration range, emissivity, ambient temperature, temperature offset, frame tag).
// It rebuilds its rows when another thermogram is shown and only refreshes changed values for
// live frames of the same thermogram; while hidden it only remembers what is due.

#include "basalt/EntryGrid.h"
#include "basalt/TickCounter.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <vector>

namespace quarnet
{
class CThermo;
class ThermoDoc;

class CameraInfoWindow : public CEntryGrid, public AppMessageSubscriber
{
public:
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdCopyPicture = 33313;
    static constexpr UINT kCmdExport = 32910;
    // Sent to the parent (the tools panel's rollout container) after the window grew.
    static constexpr UINT kMsgChildResized = 2125;
    static constexpr int kMinTrackWidth = 180;
    static constexpr int kMaxTrackWidth = 20000;
    // Live frames of the same thermogram refresh at most this often. A frame that came too soon is
    // shown at the first idle moment once the interval has passed, a timer bringing that moment when
    // no other message does.
    static constexpr int64_t kRefreshIntervalMs = 100;
    static constexpr UINT_PTR kCatchUpTimer = 0x4349;

    CameraInfoWindow();
    ~CameraInfoWindow() override;

    BOOL Create(CWnd* parent);

    // Applies a waiting rebuild, else a waiting value refresh; returns the grid.
    CEntryGrid* FlushUpdates();

    ThermoDoc* GetDocument() const { return m_document; }
    void SetDocument(ThermoDoc* document) { m_document = document; }
    // Rebuild (rows and values) or refresh (values of a kind: 0 all, 27 with parameter 2 the
    // correction values and offset, 27 with parameter 3 the offset); deferred while hidden.
    void Update(bool rebuild, bool refresh, int kind = 0, int parameter = 0);
    bool HasPendingRebuild() const { return m_pendingRebuild; }
    bool HasPendingRefresh() const { return m_pendingRefresh; }
    // A frame presented within the refresh interval waits to be shown.
    bool HasSkippedRefresh() const { return m_refreshSkipped; }
    // How many rebuilds and refreshes ran, and how many rebuilds kept the rows on show because
    // the new thermogram calls for the same ones (tests).
    int GetRebuildCount() const { return m_rebuilds; }
    int GetRefreshCount() const { return m_refreshes; }
    int GetRefillCount() const { return m_refills; }

    // The property ids of the rows that the thermogram on show calls for, in display order.
    std::vector<CString> WantedRows() const;

    void OnAppMessage(const AppMessage& message) override;
    LRESULT OnPropertyChanging(int row, IEntryItem* item) override;
    void OnPropertyAction(int row, IEntryItem* item) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

private:
    void Rebuild();
    void Refresh(int kind, int parameter);
    // A rebuild for a thermogram that calls for the rows on show: the cells take its values.
    void RefillRows(CThermo* thermo);
    // The rows on show are the ones the thermogram on show calls for.
    bool ShowsWantedRows() const;
    void SetValue(const char* id, const CString& text);
    // Shows the frame whose refresh was skipped when the interval has passed; else sets the timer
    // for the rest of it.
    void CatchUp();
    CThermo* Thermo() const;

    ThermoDoc* m_document = nullptr;
    bool m_pendingRebuild = false;
    bool m_pendingRefresh = false;
    int m_bufferIdentity = 0;
    CTickCounter m_refreshClock;
    bool m_refreshSkipped = false;
    int m_rebuilds = 0;
    int m_refreshes = 0;
    int m_refills = 0;
};
} // namespace quarnet
