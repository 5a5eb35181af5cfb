/*
 * Describes the VarioCAM to the rest of the system through constant answers to the camera
 * interface. None of them looks at the thermogram passed in, so every image of this camera gets
 * the same model, resolution and lens list.
 */
#pragma once
// The camera record of the Jenoptik VarioCAM models, with the lenses of both detector sizes.

#include "kalo/types/KaloCamera.h"

#include <cfloat>

namespace quarnet
{

class CKaloCameraJenoptikVarioCAM : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 34;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_JENOPTIK_VARIOCAM"; }
    CString GetMaker() const override { return "Jenoptik"; }
    CString GetModel(const CThermo*) const override { return "VarioCAM"; }
    CSize GetResolution() const override { return CSize(384, 288); }
    // The caller receives a pointer to the table, so the table is static and outlives the call.
    // Eight rows for 384x288 come first, then eight for 640x480; only the text tells them apart,
    // as GetResolution reports 384x288 in either case. Rows whose two distance limits are equal,
    // such as 0.05 and 0.05, stand for a lens with a single working distance.
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // No upper distance limit is the largest double.
        static constexpr CameraLens kLenses[] = {
            {30.0, 23.0, 0.3, DBL_MAX, "384x288: Standard", 0},
            {15.0, 12.0, 2.0, DBL_MAX, "384x288: Telephoto 1", 0},
            {10.0, 7.7, 3.0, DBL_MAX, "384x288: Telephoto 2", 0},
            {5.9, 4.4, 5.0, DBL_MAX, "384x288: Telephoto 3", 0},
            {57.0, 44.0, 0.2, DBL_MAX, "384x288: Wide-angle", 0},
            {14.81382426, 11.42118627, 0.05, 0.05, "384x288: Microscope (1x)", 0},
            {30.05421883, 22.76772494, 0.149, 0.149, "384x288: Close-up 1 (0.17x)", 0},
            {30.21915024, 22.61986495, 0.05, 0.05, "384x288: Close-up 2 (0.5x)", 0},
            {30.0, 23.0, 0.3, DBL_MAX, "640x480: Standard", 0},
            {18.0, 14.0, 2.0, DBL_MAX, "640x480: Telephoto 1", 0},
            {12.0, 9.1, 3.0, DBL_MAX, "640x480: Telephoto 2", 0},
            {7.0, 5.3, 5.0, DBL_MAX, "640x480: Telephoto 3", 0},
            {65.0, 51.0, 0.2, DBL_MAX, "640x480: Wide-angle", 0},
            {18.18055384, 13.68554683, 0.05, 0.05, "640x480: Microscope (1x)", 0},
            {35.36372527, 27.16592706, 0.149, 0.149, "640x480: Close-up 1 (0.17x)", 0},
            {35.48934325, 26.99146656, 0.05, 0.05, "640x480: Close-up 2 (0.5x)", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

} // namespace quarnet
