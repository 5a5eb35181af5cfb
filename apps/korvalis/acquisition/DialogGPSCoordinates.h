#pragma once
// The position the GPS page searches for, typed as latitude and longitude.

#include "afx/Dialog.h"
#include "basalt/GPSCoordinates.h"

namespace quarnet
{
class CDialogGPSCoordinates : public CDialog
{
public:
    static constexpr UINT IDD = 365;
    enum : int
    {
        kLatitude = 587,
        kLongitude = 621
    };

    explicit CDialogGPSCoordinates(CWnd* parent = nullptr);

    void SetCoordinates(const CGPSCoordinates& coordinates);
    const CGPSCoordinates& GetCoordinates() const { return m_coordinates; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void ShowCoordinates();

    CGPSCoordinates m_coordinates;
};
} // namespace quarnet
