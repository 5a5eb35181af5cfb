/*
 * Derives a camera model text from the name the FLIR component reports, falling back to "FLIRX"
 * when there is no component data or the component fails.
 */
#include "com/ComError.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"

#include <string>

namespace quarnet
{

CString CKaloCameraFLIR_OCX::GetModel(const CThermo* thermo) const
{
    const CKaloTypeFLIR_OCX::UserData* data = CKaloTypeFLIR_OCX::GetUserData(thermo);
    if (!data)
        return "FLIRX";
    CString model;
    try
    {
        CFlirIRImage::Lock lock(*data->m_image);
        model = data->m_image->GetCameraName();
    }
    catch (const _com_error&)
    {
        return "FLIRX";
    }
    // Only the first occurrence of each word is cut: "ThermaCAM 500 PAL" leaves " 500 ", which is
    // returned as "500.".
    for (const char* name : {"ThermaCAM", "ThermoVision", "PAL", "NTSC"})
    {
        const int at = model.Find(name);
        if (at >= 0)
            model = model.Left(at) + model.Mid(at + static_cast<int>(std::char_traits<char>::length(name)));
    }
    model.Trim();
    return model + ".";
}

} // namespace quarnet
