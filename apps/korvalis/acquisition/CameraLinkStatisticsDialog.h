#pragma once
// The acquisition statistics of a running supply as text: the report of the supply's statistics,
// refilled whenever the supply sends new rates, keeping where the user has scrolled and selected.

#include "afx/Dialog.h"
#include "korvalis/acquisition/RealtimeSupply.h"

namespace quarnet
{
class CameraLinkStatisticsDialog : public CDialog, public RealtimeSupplyEventSink
{
public:
    static constexpr UINT IDD = 425;
    enum : int
    {
        kReport = 609
    };

    // Observes the supply for its lifetime.
    CameraLinkStatisticsDialog(RealtimeSupply* supply, CWnd* parent);
    ~CameraLinkStatisticsDialog() override;
    CameraLinkStatisticsDialog(const CameraLinkStatisticsDialog&) = delete;
    CameraLinkStatisticsDialog& operator=(const CameraLinkStatisticsDialog&) = delete;

    void OnStatistics(RealtimeSupply* supply, const AcquisitionStatisticsData& data) override;

protected:
    BOOL OnInitDialog() override;

private:
    void FillReport();

    RealtimeSupply* m_supply;
};
} // namespace quarnet
