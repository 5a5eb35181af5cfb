#pragma once
// The trend dialogs: the measurement dialog (419) picks the measurements of a trend from the
// sources of a probed image and sets the history length and the aggregate time; the recording
// dialog (420) edits where and how a trend is recorded.

#include "afx/Dialog.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/OptionsTreeCtrl.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "korvalis/probes/ThermoProbeTrendCollector.h"
#include "korvalis/probes/ThermoProbeTrendRecorder.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ProbedThermoImage;

// Texts of the measurement tree: " (unit)" or nothing for a unit without text; a measurement's name
// with its unit; a source's display name, a spot's with the unit of its default measurement.
CString GetUnitSuffix(e_ThermoProbeMeasurement measurement);
CString GetMeasurementLabel(e_ThermoProbeMeasurement measurement);
CString GetSourceLabel(const ThermoProbe& source);
// How many of the measurements 0-30 the source offers.
int CountValidMeasurements(const ThermoProbe& source);
// How many distinct units the measurements of the ids are stored in.
int CountMeasurementUnits(const std::vector<ThermoProbeMeasurementId>& ids);

// Makes trend files choose the measurements they show with this dialog in its file mode: when they
// open, and through their Select Measurements command. The program does this at its start.
void UseTrendDialogForFileTrends();

class ThermoProbeTrendDialog : public CDialog, public IOptionsTreeChangeSink
{
public:
    static constexpr UINT IDD = 419;
    enum : int
    {
        kTree = 606,
        kHistory = 667,
        kAggregateTime = 791,
        kAggregateSpin = 792,
    };
    // Modes: a live trend, measurements only (the unattended recorder), a recorded trend file.
    enum : int
    {
        kModeLive = 0,
        kModeMeasurementsOnly = 1,
        kModeFile = 2,
    };
    // The tree item that stands for a whole source carries this measurement number.
    static constexpr int kWholeSource = 31;

    ThermoProbeTrendDialog(ProbedThermoImage* image, int mode, CWnd* parent = nullptr);
    ~ThermoProbeTrendDialog() override;

    // Preset by the caller, read back after OK.
    std::vector<ThermoProbeMeasurementId>& GetSelection() { return m_selection; }
    ThermoProbeTrendCollectorParameters& GetParameters() { return m_parameters; }

    COptionsTreeCtrl& GetTree() { return m_tree; }
    // The id an item of the tree stands for; null for a group item.
    const ThermoProbeMeasurementId* GetItemId(HTREEITEM item) const;

    void OnItemChanged(COptionsTreeCtrl* tree, HTREEITEM item) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

private:
    void FillTree();
    void CollectSelection();
    void UpdateAggregateTime(bool afterTreeChange);
    void UpdateHistoryLength();
    void UpdateOK();
    e_ThermoProbeTrendPeriod SelectedPeriod() const;
    HTREEITEM AddItem(const CString& label, HTREEITEM parent, const ThermoProbeMeasurementId& id, bool checked);

    ProbedThermoImage* m_image;
    int m_mode;
    std::vector<ThermoProbeMeasurementId> m_selection;
    ThermoProbeTrendCollectorParameters m_parameters;
    COptionsTreeCtrl m_tree;
    CDialogItemSpinHost m_spinHost{*this, kAggregateTime, kAggregateSpin};
    CDoubleSpinButtonCtrl m_spin;
    std::vector<std::unique_ptr<ThermoProbeMeasurementId>> m_itemIds;
    int m_busy = 0;
};

class ThermoProbeTrendRecordingDialog : public RecordingLocationDialog
{
public:
    ThermoProbeTrendRecordingDialog(const ThermoProbeTrendRecorderParameters& parameters, CWnd* parent = nullptr);
    ~ThermoProbeTrendRecordingDialog() override;

    // After OK: file format, location, append flag and aggregate time.
    void GetParameters(ThermoProbeTrendRecorderParameters& parameters) const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

private:
    ThermoProbeTrendRecorderParameters m_parameters;
    CDialogItemSpinHost m_spinHost{*this, kTrendAggregateTime, kTrendAggregateSpin};
    CDoubleSpinButtonCtrl m_spin;
};
} // namespace quarnet
