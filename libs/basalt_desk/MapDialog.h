#pragma once
// Shows where a position lies: its latitude and longitude and the position's map address (a
// "geo:" URI that map programs open). The program draws no map of its own: it has no network.

#include "afx/Dialog.h"

class CMapDialog : public CDialog
{
public:
    enum
    {
        IDD = 9230,
        kLatitude = 1001,
        kLongitude = 1002,
        kAddress = 1003
    };

    CMapDialog(double latitude, double longitude, CWnd* parent = nullptr);

    // "geo:48.117300,11.516667" (six decimals, independent of the locale).
    static CString MapAddress(double latitude, double longitude);

protected:
    BOOL OnInitDialog() override;

private:
    double m_latitude;
    double m_longitude;
};
