/*
 * Gives each of these cameras a small record that answers the camera interface with an id, a key,
 * a maker and a model text. The records keep no state and do not depend on each other. They
 * override nothing else, so questions about resolution or lenses go to the base class.
 */
#pragma once
// The camera records of the other makes whose records hold nothing but constants, and of the
// Testo cameras (whose model text comes from the data the Testo reader keeps with the thermogram).

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

// As in the other records, kId can be used without an object, while GetId gives the same number
// through a base pointer. The numbers differ from record to record, and a new record needs one of
// its own.
class CKaloCameraSciCam : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 5;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_IRCAMERAS_SCICAM"; }
    CString GetMaker() const override { return "IRCameras"; }
    CString GetModel(const CThermo*) const override { return "IRC"; }
};

// Unlike its neighbours, this record cannot name its model without looking at the thermogram.
class CKaloCameraTestoT880 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 35;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TESTO_T880"; }
    CString GetMaker() const override { return "Testo"; }
    // Only declared here, so that this header needs nothing beyond the camera base class.
    CString GetModel(const CThermo* thermo) const override;
};

class CKaloCameraZynusZIV : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 38;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_ZYNUS_ZIV"; }
    CString GetMaker() const override { return "Zynus"; }
    CString GetModel(const CThermo*) const override { return "ZIV008"; }
};

// No image type produces this camera; it can still be listed and looked up.
class CKaloCameraArtrayArtCam : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 43;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_ARTRAY_ARTCAM"; }
    CString GetMaker() const override { return "ARTRAY"; }
    CString GetModel(const CThermo*) const override { return "ARTCAM"; }
};

class CKaloCameraIrisys : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 45;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_IRISYS"; }
    CString GetMaker() const override { return "Irisys"; }
    CString GetModel(const CThermo*) const override { return "Irisys"; }
};

class CKaloCameraOptris : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 46;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_OPTRIS"; }
    CString GetMaker() const override { return "Optris"; }
    CString GetModel(const CThermo*) const override { return "Optris"; }
};

// The key is separate from the maker and model texts, so a change to the displayed text leaves the
// key as it is.
class CKaloCameraDali : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 47;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DALI"; }
    CString GetMaker() const override { return "Dali"; }
    CString GetModel(const CThermo*) const override { return "Dali"; }
};

} // namespace quarnet
