#pragma once
// The camera records that belong to no format: the generic camera that stands in for an unknown
// one, and a pyrometer model that no image type produces but that stored documents may name. The
// formats keep their cameras beside their types.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

// The generic camera: what a lookup with fallback answers for an unknown identifier.
class CKaloCameraAny : public CKaloCamera
{
public:
    ECameraId GetId() const override { return kCameraAny; }
    CString GetKey() const override { return "CAMERA_ANY"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "Any"; }
};

class CKaloCameraThermalertMP50 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 44;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_RAYTEK_THERMALERT_MP50"; }
    CString GetMaker() const override { return "Raytek"; }
    CString GetModel(const CThermo*) const override { return "Thermalert MP50"; }
};

} // namespace quarnet
