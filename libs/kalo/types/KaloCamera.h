#pragma once
// The record of one camera model: identifier, key, maker, model text, default resolution and lens
// table.

#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloRegistry.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <cstddef>

namespace quarnet
{

class CThermo;

// One lens of a camera model; the tables are constant arrays owned by the camera classes.
struct CameraLens
{
    double horizontalAngle; // degrees
    double verticalAngle;   // degrees
    double nearest;         // metres; 0 where none is stated
    double farthest;        // metres; -1 where none is stated, the largest double when unlimited
    const char* name;
    int code;
};

class CKaloCamera : public super_base
{
public:
    explicit CKaloCamera(int orderKey = 0) : super_base(orderKey) {}
    ~CKaloCamera() override = default;

    virtual ECameraId GetId() const = 0;
    // "CAMERA_" and the model's upper-case name.
    virtual CString GetKey() const = 0;
    virtual CString GetMaker() const = 0;
    // The thermogram (may be null) lets a camera refine the text for one image.
    virtual CString GetModel(const CThermo* thermo) const = 0;
    virtual CSize GetResolution() const { return CSize(320, 240); }
    // Either out-pointer may be null. Default: no table.
    virtual void GetLenses(const CThermo* thermo, const CameraLens** table, size_t* count) const;
    // TRUE when the lens of this image is known; default FALSE, nothing written.
    virtual BOOL GetImageLens(const CThermo* thermo, CameraLens* lens, int* index) const;

protected:
    // GetLenses of a record with a constant table: each out-pointer only where given.
    static void AnswerLenses(const CameraLens* rows, size_t rowCount, const CameraLens** table, size_t* count);
    template <size_t N> static void AnswerLenses(const CameraLens (&rows)[N], const CameraLens** table, size_t* count)
    {
        AnswerLenses(rows, N, table, count);
    }
};

} // namespace quarnet
