/*
 * Holds copies of the three messages read from a Viroka file and derives the calibration range and
 * the model name from them. The Ostrane camera class draws on that name when its own lookup finds
 * none.
 */
#include "kalo/formats/tcr/VirokaUserData.h"

namespace quarnet::tcr
{

VirokaUserData::VirokaUserData(const viroka::THERMAL_IMAGER_INFO_DATA_GPB& camera,
                               const viroka::CALIBRATION_DATA_VGPB& calibration,
                               const viroka::THERMAL_IMAGE_INFO_DATA_VGPB& image)
{
    m_camera.CopyFrom(camera);
    m_calibration.CopyFrom(calibration);
    m_image.CopyFrom(image);
    m_range.Clear();
    // Element 0 may only be read when the list has one; otherwise the range stays cleared.
    if (m_calibration.calrangesinfo_size() > 0)
        m_range.CopyFrom(m_calibration.calrangesinfo(0));
}

IUserData* VirokaUserData::Clone() const
{
    auto* copy = new VirokaUserData(m_camera, m_calibration, m_image);
    // The constructor rebuilds the range but knows nothing of the kept parts, so they are added
    // here.
    copy->m_keptParts = m_keptParts;
    return copy;
}

CString VirokaUserData::GetModelName() const
{
    const std::string& serial = m_camera.cameraserialnumber32chars();
    const size_t dash = serial.find('-');
    if (dash == std::string::npos)
        return CString("Viroka");
    // "AB12-345" gives "AB12"; a leading dash gives an empty name.
    return CString(serial.substr(0, dash).c_str());
}

} // namespace quarnet::tcr

#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/TCRImageOstraneFile.h"

namespace quarnet
{

CString CKaloCameraTCROstrane::GetModel(const CThermo* thermo) const
{
    CString ostraneModel;
    if (tcr::OstraneModelName(thermo, &ostraneModel))
        return ostraneModel;
    if (thermo)
        if (const auto* user = dynamic_cast<const tcr::VirokaUserData*>(thermo->m_userData))
            return user->GetModelName();
    return "Ostrane/Delcaro/Viroka";
}

} // namespace quarnet
