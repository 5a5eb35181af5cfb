#pragma once
// A recording location with the choice between one file per recording and separate frame files:
// the save-sequence dialog (template 189), and the base of the trend recording dialog (template
// 420, whose check box is hidden).

#include "korvalis/acquisition/RecordingLocationBaseDialog.h"

namespace quarnet
{
class RecordingLocationDialog : public RecordingLocationBaseDialog
{
public:
    static constexpr UINT IDD = 189;
    static constexpr UINT IDD_TREND = 420;
    enum : int
    {
        kStoreSeparately = 459,
        // The trend recording dialog's own controls.
        kTrendFormat = 788,
        kTrendAggregateTime = 791,
        kTrendAggregateSpin = 792,
    };

    // The save-sequence dialog.
    RecordingLocationDialog(const RecordingLocation& location, CWnd* parent);
    ~RecordingLocationDialog() override;

protected:
    // The trend recording dialog's base.
    struct TrendTemplate
    {
    };
    RecordingLocationDialog(const RecordingLocation& location, CWnd* parent, TrendTemplate);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
};

// Registers the templates of the location dialogs (189, 403 and 420).
void RegisterRecordingLocationTemplates();
} // namespace quarnet
