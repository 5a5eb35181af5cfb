#pragma once
// The live trend window: it samples chosen measurements on every frame the document's realtime
// supply presents, keeps them as an in-memory trend and shows a sliding period of it while
// acquisition runs live, or a fixed period while acquisition is stopped, on hold or gone. On request
// it also records the same measurements into trend files. It lives in a trend pane and is saved with
// the analysis collection ("thermo_probe_trend_collector_window").
//
// Defaults of new windows and of the recording dialog are kept in the registry section
// "CONFIG\ThermoProbeTrend".

#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/probes/ThermoProbeTrendCollector.h"
#include "korvalis/probes/ThermoProbeTrendMeWindow.h"
#include "korvalis/probes/ThermoProbeTrendRecorder.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMenu;

namespace quarnet
{
class ActionMeasurementSet;
class ThermoDoc;
class ThermoDocRealtimeSupply;

// The values of "CONFIG\ThermoProbeTrend" in the program's own registry profile. Numbers are kept
// as locale-independent text; a value that does not parse reads as the default.
class ThermoProbeTrendRegistry
{
public:
    static constexpr const char* kSection = "CONFIG\\ThermoProbeTrend";

    CString GetString(const char* name, const CString& defaultValue) const;
    bool WriteString(const char* name, const CString& value) const;
    double GetDouble(const char* name, double defaultValue) const;
    bool WriteDouble(const char* name, double value) const;
    int GetInt(const char* name, int defaultValue) const;
    bool WriteInt(const char* name, int value) const;
    // A period stored by name; the default for a missing or unknown name.
    e_ThermoProbeTrendPeriod GetPeriod(const char* name, e_ThermoProbeTrendPeriod defaultValue) const;
    // False, the output untouched, for a missing or unknown name.
    bool FindPeriod(const char* name, e_ThermoProbeTrendPeriod& period) const;
};
ThermoProbeTrendRegistry GetTrendRegistry();

// What a live trend is made with: its sampling and its recording parameters.
struct ThermoProbeTrendCollectorWindowParameters
{
    ThermoProbeTrendCollectorParameters collector;
    ThermoProbeTrendRecorderParameters recorder;
};

class ThermoProbeTrendCollectorWindow : public ThermoProbeTrendMeWindow,
                                        public ThermoDocRealtimeSupplyEventSink,
                                        public ThermoProbeTrendRecorderEventSink,
                                        public ProcessControlModeEventSink,
                                        public ActionFunctionMonitorEventSink
{
public:
    enum : UINT
    {
        kCmdSelectMeasurements = 33590,
        kCmdFirstPeriod = 33591,
        kCmdLastPeriod = 33622,
        kCmdRecording = 33624,
        kCmdWholePeriod = 33627,
        kContextMenu = 125,
        kContextPopup = 2,
    };

    class Persist : public ThermoProbeTrendMeWindowPersist
    {
    public:
        static constexpr const char* kTag = "thermo_probe_trend_collector_window";
        Persist() = default;
        explicit Persist(const ThermoProbeTrendCollectorWindow& window);
        CString GetTag() const override { return kTag; }
        void Save(IOStream* stream) const override;
        // An unknown "display_period" name fails the read (an archive exception).
        void Load(IIStream* stream) override;
        ThermoProbeTrendMeWindow* CreateTrendWindow(CDocument* document, DWORD exStyle, DWORD style, const RECT& rect,
                                                    CWnd* parent, UINT id) override;

        ThermoProbeTrendCollectorWindowParameters m_parameters;
        std::vector<ThermoProbeMeasurementId> m_ids;
        e_ThermoProbeTrendPeriod m_displayPeriod = e_ThermoProbeTrendPeriodNone;
    };

    // A display period of 17 (none) takes "DisplayTrendPeriod", else the larger of the full period
    // and five minutes.
    ThermoProbeTrendCollectorWindow(ThermoDoc* document, ActionMeasurementSet* set,
                                    const ThermoProbeTrendCollectorWindowParameters& parameters,
                                    e_ThermoProbeTrendPeriod displayPeriod = e_ThermoProbeTrendPeriodNone);
    ~ThermoProbeTrendCollectorWindow() override;
    ThermoProbeTrendCollectorWindow(const ThermoProbeTrendCollectorWindow&) = delete;
    ThermoProbeTrendCollectorWindow& operator=(const ThermoProbeTrendCollectorWindow&) = delete;

    bool CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out) override;
    CString GetMeasurementSummary() const override;
    bool IsClosable() const override;
    void ShowContextMenu() override;

    // Display period commands (0 to 16); larger values are ignored.
    void SetDisplayPeriod(int period);
    // Takes a new measurement set with new sampling parameters; a running recording stops.
    void ApplyMeasurements(ActionMeasurementSet* set, const ThermoProbeTrendCollectorParameters& parameters);
    // Replaces the period menu's placeholder item by one item per offered display period.
    void InsertDisplayPeriodItems(CMenu& menu) const;

    ThermoDoc* GetDocument() const { return m_document; }
    ActionMeasurementSet* GetMeasurementSet() const { return m_set; }
    ThermoProbeTrendCollector& GetCollector() { return *m_collector; }
    ThermoProbeTrendRecorder& GetRecorder() { return *m_recorder; }
    const ThermoProbeTrendDiagramDrag& GetDrag() const { return *m_drag; }
    int IsAutomationActive() const { return m_automationActive; }
    RealtimeSupply* GetSupply() const;

    // Supply notifications: each re-evaluates sliding or fixed display.
    void OnAcquisitionStarted(RealtimeSupply*) override { OnSupplyStateChanged(); }
    void OnAcquisitionStopped(RealtimeSupply*) override { OnSupplyStateChanged(); }
    void OnLiveChanged(RealtimeSupply*, int) override { OnSupplyStateChanged(); }
    void OnAttachSupply(RealtimeSupply*) override { OnSupplyStateChanged(); }
    void OnDetachSupply(RealtimeSupply*) override { OnSupplyStateChanged(); }
    void OnSupplyStateChanged();
    // The collector took the frame first: new records are drawn.
    void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo&) override { RedrawIfChanged(); }

    void OnStopped(ThermoProbeTrendRecorder* recorder, int reason) override;
    void OnStarted(ProcessControlMode& mode) override;
    void OnStopped(ProcessControlMode& mode) override;
    void OnMonitorAttached(ActionFunctionMonitor& monitor, ActionFunctionMonitorAttachment& attachment) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg void OnRecording();
    afx_msg void OnUpdateRecording(CCmdUI* cmdUI);
    afx_msg void OnSelectMeasurements();
    afx_msg void OnUpdateSelectMeasurements(CCmdUI* cmdUI);
    afx_msg void OnWholePeriod();
    afx_msg void OnUpdateWholePeriod(CCmdUI* cmdUI);
    afx_msg void OnDisplayPeriod(UINT id);
    afx_msg void OnUpdateDisplayPeriod(CCmdUI* cmdUI);
    afx_msg void OnUpdateExport(CCmdUI* cmdUI);

private:
    void ShowMenuAt(CPoint point, UINT align);
    bool IsRunningLive() const;
    double FrameIntervalS() const;
    // Repaints when the shown period or its records changed since the last repaint.
    void RedrawIfChanged();

    ThermoDoc* m_document;
    std::unique_ptr<ThermoDocRealtimeSupply> m_supply;
    CRefcountPtr<ActionMeasurementSet> m_set;
    std::unique_ptr<ThermoProbeTrendCollector> m_collector;
    std::unique_ptr<ThermoProbeTrendRecorder> m_recorder;
    std::unique_ptr<ThermoProbeTrendDiagramDrag> m_drag;
    int m_automationActive = 0;
    // Set while the window goes away: leaving the supply no longer redraws it.
    bool m_destroying = false;
    uint64_t m_drawnChanges = 0;
    CRefcountPtr<ThermoProbeTrendPeriod> m_period;
};

// The new-live-trend flow: the trend dialog over the current document, then the window, created in
// the parent; null when the user cancelled, no measurement was chosen or creation failed.
ThermoProbeTrendCollectorWindow* CreateLiveTrendWindow(const RECT& rect, CWnd* parent, UINT id);
} // namespace quarnet
