#pragma once
// What a Viroka thermogram keeps of its file besides its own fields: the camera, calibration and
// picture descriptions as read, written back by a save, the parts a save copies unchanged, and the
// calibration range in force.

#include "basalt/UserData.h"
#include "win/String.h"

#include <memory>
#include <utility>
#include <vector>

#include <CALIBRATION_DATA_VGPB.pb.h>
#include <THERMAL_IMAGER_INFO_DATA_GPB.pb.h>
#include <THERMAL_IMAGE_INFO_DATA_VGPB.pb.h>

namespace quarnet::tcr
{

class VirokaUserData : public IUserData
{
public:
    VirokaUserData(const viroka::THERMAL_IMAGER_INFO_DATA_GPB& camera, const viroka::CALIBRATION_DATA_VGPB& calibration,
                   const viroka::THERMAL_IMAGE_INFO_DATA_VGPB& image);

    IUserData* Clone() const override;

    // The camera's model: the serial number text up to its first "-", or "Viroka" without one.
    CString GetModelName() const;

    const viroka::THERMAL_IMAGER_INFO_DATA_GPB& Camera() const { return m_camera; }
    const viroka::CALIBRATION_DATA_VGPB& Calibration() const { return m_calibration; }
    const viroka::THERMAL_IMAGE_INFO_DATA_VGPB& Image() const { return m_image; }
    // The first calibration range of the file; empty when it has none.
    const viroka::CALIBRATION_RANGE_INFO_VGPB& Range() const { return m_range; }

    // Parts of the file that a save copies as they are (the photo, its description and the
    // annotations): name and bytes, shared by the copies of the user data.
    using KeptPart = std::pair<CString, std::shared_ptr<const std::vector<unsigned char>>>;
    std::vector<KeptPart> m_keptParts;

private:
    viroka::THERMAL_IMAGER_INFO_DATA_GPB m_camera;
    viroka::CALIBRATION_DATA_VGPB m_calibration;
    viroka::THERMAL_IMAGE_INFO_DATA_VGPB m_image;
    viroka::CALIBRATION_RANGE_INFO_VGPB m_range;
};

} // namespace quarnet::tcr
