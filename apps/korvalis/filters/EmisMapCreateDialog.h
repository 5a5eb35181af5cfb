#pragma once
// Asks for the known object temperatures of the reference images of an emissivity map: the image
// on show (reference 1) and, where the image type allows a second reference, the next image of the
// sequence (reference 2), with the choice of a background map as well.

#include "afx/Dialog.h"
#include "win/String.h"

namespace quarnet
{
class EmisMapCreateDialog : public CDialog
{
public:
    static constexpr UINT IDD = 192;
    static constexpr UINT kTemperature1 = 478;
    static constexpr UINT kTemperature2 = 479;
    static constexpr UINT kImage1 = 480;
    static constexpr UINT kImage2 = 481;
    static constexpr UINT kUseImage2 = 482;
    static constexpr UINT kBackgroundMap = 483;
    static constexpr UINT kReference2Group = 601;
    static constexpr UINT kTemperature2Label = 6001;

    // image2 is empty when there is no second image.
    EmisMapCreateDialog(const CString& image1, const CString& image2, bool backgroundAllowed,
                        bool secondImageAllowed, CWnd* parent = nullptr);

    // After OK: the temperatures (current unit) and the choices.
    double GetTemperature1() const { return m_temperature1; }
    double GetTemperature2() const { return m_temperature2; }
    bool UsesSecondImage() const { return m_useSecondImage; }
    bool CreatesBackgroundMap() const { return m_createBackground; }
    // Presets, as a caller restoring earlier answers would.
    void SetChoices(bool useSecondImage, bool createBackground)
    {
        m_useSecondImage = useSecondImage;
        m_createBackground = createBackground;
    }
    void SetTemperatures(double temperature1, double temperature2)
    {
        m_temperature1 = temperature1;
        m_temperature2 = temperature2;
    }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnClickUseImage2();
    DECLARE_MESSAGE_MAP()

private:
    bool HasSecondImage() const { return m_secondImageAllowed && !m_image2.IsEmpty(); }
    void UpdateEnabling();
    // Reads a temperature edit: a number of the current unit from 0 K to 100000 K.
    bool ReadTemperature(UINT id, double& value);

    double m_temperature1 = 0;
    double m_temperature2 = 0;
    bool m_useSecondImage = false;
    bool m_createBackground = false;
    bool m_backgroundAllowed;
    bool m_secondImageAllowed;
    CString m_image1;
    CString m_image2;
};
} // namespace quarnet
