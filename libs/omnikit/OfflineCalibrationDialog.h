#pragma once
// The offline calibration dialog: shows the calibration in use and the exposure of each image, and
// lets the user pick another of the camera's calibrations by number.

#include "afx/Dialog.h"
#include "kalo/core/ExposureParams.h"
#include "kalo/core/SuperFrameCalibration.h"

#include <vector>

namespace quarnet
{
class OfflineCalibrationDialog : public CDialog
{
public:
    static constexpr UINT IDD = 5401;
    static constexpr UINT kCalibrationEdit = 5402;
    static constexpr UINT kExposureList = 5403;
    // The highest calibration number the camera offers.
    static constexpr int kMaxCalibration = 15;

    OfflineCalibrationDialog(const SuperFrameCalibration& calibration, std::vector<ExposureParams> params,
                             CWnd* parent);
    // The calibration chosen (after OK).
    const SuperFrameCalibration& GetCalibration() const { return m_calibration; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    SuperFrameCalibration m_calibration;
    std::vector<ExposureParams> m_params;
};
} // namespace quarnet
