#pragma once
// The non-uniformity correction (NUC) applied to the raw frames of a recording, and the raw-frame
// source through which a recorded frame gives and takes it.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CPreloadImage;

class SuperFrameCalibration
{
public:
    SuperFrameCalibration() = default;
    ~SuperFrameCalibration() = default;

    // False when the frames were stored with the correction already applied, so another cannot
    // take its place.
    BOOL IsChangeableCalibration() const { return !m_nucApplied; }

    CString m_name;            // the calibration's name, as the offline calibration lists it
    int m_index = 0;           // which of the camera's calibrations
    bool m_nucApplied = false; // the stored pixels carry the correction
};

// A recorded raw frame whose calibration can be read and replaced.
class IRawFrameSource
{
public:
    virtual ~IRawFrameSource() = default;
    // Fills calibration with the one in use; FALSE when the source cannot give it.
    virtual BOOL GetCalibration(SuperFrameCalibration& calibration) = 0;
    // Applies another calibration to the frames; FALSE when the source refuses it.
    virtual BOOL SetCalibration(const SuperFrameCalibration& calibration) = 0;
};

// The offline-calibration query of a preloaded image: its raw-frame source, null for an image
// that is no recorded raw frame.
IRawFrameSource* GetRawFrameSource(CPreloadImage* image);
} // namespace quarnet
