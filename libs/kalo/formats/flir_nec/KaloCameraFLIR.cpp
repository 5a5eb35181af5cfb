/*
 * Builds the displayed FLIR model name from the text in the thermogram's user data.
 */
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirUserData.h"

namespace quarnet
{

CString CKaloCameraFLIR::GetModel(const CThermo* thermo) const
{
    const auto* data = thermo ? dynamic_cast<const CKaloTypeFlirUserData*>(thermo->m_userData) : nullptr;
    if (!data)
        return "FLIR";
    CString model = data->m_model;
    for (const char* family : {"ThermaCAM", "ThermoVision", "PAL"})
    {
        const int at = model.Find(family);
        // Cuts the first occurrence of the family name: "ThermaCAM S65" becomes " S65", and the
        // Trim below leaves "S65".
        if (at >= 0)
            model = model.Left(at) + model.Mid(at + static_cast<int>(std::char_traits<char>::length(family)));
    }
    model.Trim();
    return model;
}

} // namespace quarnet
