#pragma once
// The camera records of the library's own pseudo-cameras and of the models that belong to no
// vendor family: the generic camera that stands in for an unknown one, the camera of
// compositions, and a pyrometer model that no image type produces but that stored documents may
// name. The vendor families keep their records in their own folders.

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

// The camera of thermograms assembled from several others.
class CKaloCameraComposition : public CKaloCamera
{
public:
    ECameraId GetId() const override { return kCameraComposition; }
    CString GetKey() const override { return "CAMERA_COMPOSITION"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "Composition"; }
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
