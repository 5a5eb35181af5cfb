#pragma once
// Pictures of a measurement's image as the organiser shows it everywhere (analysis view, copies,
// printing, report frames, preview and thumbnails): the thermogram in the image's own palette
// scale, turned as the image is turned.

#include "gdi/DC.h"
#include "ovlogic/Measurement.h"
#include "win/Geometry.h"

#include <memory>
#include <string>

namespace quarnet
{
class CDIBWrapper;
class CKaloImage;

// Makes the rendered image follow the measurement's palette scale: the kalo image is made when
// missing or when it renders another thermogram. Null when the image has no thermogram.
CKaloImage* PrepareMeasurementKaloImage(CMeasurement& measurement, std::unique_ptr<CKaloImage>& kalo);

// A copy of the picture turned by quarter turns clockwise (colour table and pixels); null for a
// picture that is not of 8, 16, 24 or 32 bits per pixel.
std::unique_ptr<CDIBWrapper> TurnDib(const CDIBWrapper& source, int turns);

// Draws the rendered image turned into the rectangle that the turned image takes at the zoom,
// only the part inside the device's clip box.
void DrawTurnedKaloImage(CDC* dc, CKaloImage& kalo, int turns, const CRect& turnedRect, double zoom);

// How an image looks: its turn and its palette record (the default palette's for an image never
// adjusted). Taken from the measurement on the main thread; what it holds may then be used on any
// thread.
struct MeasurementLook
{
    int turns = 0;
    std::string palette;
};
MeasurementLook GetMeasurementLook(CMeasurement& measurement);

// The image file as a picture of at most size pixels on a side, keeping its aspect: turned and in
// the palette of the look, as a bitmap the caller deletes. Null when the file is no image the
// imaging library reads. Touches no measurement, so it may run on any thread.
HBITMAP MakeThermogramThumbnail(const CString& path, int size, const MeasurementLook& look);
// The same for a measurement (its thermogram when it is loaded, else its file).
HBITMAP MakeMeasurementThumbnail(CMeasurement& measurement, int size);
} // namespace quarnet
