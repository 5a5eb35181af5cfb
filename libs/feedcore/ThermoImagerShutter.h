#pragma once
// The camera side of shutter control, part of the plug-in contract (ThermoImageSource::GetShutter
// and ThermoImageSource::MultiSource): a camera closes its shutter from time to time to run a
// non-uniformity correction (NUC). The order of the virtual operations is part of the contract:
// never reorder them.

#include "win/String.h"

#include <functional>

namespace quarnet
{
class ThermoImageSource;
class ThermoImagerControl;

class ThermoImagerShutter
{
public:
    virtual ~ThermoImagerShutter() = default;
    // True keeps the camera from running its automatic NUC; false allows it again.
    virtual void SetAutoNucPrevented(bool prevented) = 0;
    // Runs a NUC now.
    virtual void RunNuc() = 0;
};

// A source that delivers the frames of several imagers (cameras) at once.
class ThermoMultiImagerSource
{
public:
    virtual ~ThermoMultiImagerSource() = default;
    virtual int GetImagerCount() = 0;
    virtual CString GetImagerName(int index) = 0;
    virtual ThermoImagerControl* GetImagerControl(int index) = 0;
    // Null when that imager has no shutter control.
    virtual ThermoImagerShutter* GetImagerShutter(int index) = 0;
};

// An imager of a source as shutter control sees it: its index within the camera (0 for a single
// imager), its name as the camera reports it and its shutter (null: none).
struct ShutterImager
{
    int index = 0;
    CString name;
    ThermoImagerShutter* shutter = nullptr;
};

// Visits the imagers of the source in order: a single-imager source is imager 0 under the name of
// the connected camera with its own shutter; a multi-imager source gives every imager (the count
// is asked again after each one, so a camera that loses an imager meanwhile ends the walk). A null
// source has none.
void ForEachShutterImager(ThermoImageSource* source, const std::function<void(const ShutterImager&)>& visit);
} // namespace quarnet
