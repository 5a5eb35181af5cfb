#pragma once
// The values of the global scheme's fields for the images of a report frame: image data,
// correction parameters, camera, comments, notations and every spot, line, area and object pair,
// as texts in the user's display unit.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class CNotationsTableData;
class CPreloadImage;
class CReportFieldValueCollection;
class CThermo;
class ThermoDoc;

// The value with the user's default precision and the unit's sign.
CString FormatTemperatureValue(const CThermo* thermo, double value);
// The same with the thermogram of the object.
CString FormatObjectTemperature(const AnaObject* object, double value);

// Every entry of the document's current picture under the image number.
void FillImageFieldValues(int imageNumber, ThermoDoc* document, CReportFieldValueCollection& values);
// The images of a report frame of count images from first, as the image set holds them now (fewer
// at the set's end).
using ReportFrameImages = std::vector<CRefcountPtr<CPreloadImage>>;
ReportFrameImages GetReportFrameImages(ThermoDoc* document, int first, int count);
// Shows an image of a report frame where the set holds it now (looked for at the hint first): the
// set drops images that cannot be read, and those after them move. False when the set no longer
// holds the image or the document cannot show it; the document then shows whatever it shows.
bool ShowReportFrameImage(ThermoDoc* document, CPreloadImage* image, int hint);
// The entry of an image that cannot be shown: its file name, marked, so that the report says which
// image is missing.
void AddUnreadableImageValue(int imageNumber, CPreloadImage* image, CReportFieldValueCollection& values);
// Every image of the frame: the current one without a change of frame, then the others shown in
// turn; an image that cannot be shown gets only its marked file name. The document stays on the
// last image shown.
void FillFrameFieldValues(ThermoDoc* document, const ReportFrameImages& images, int first,
                          CReportFieldValueCollection& values);
void FillFrameFieldValues(ThermoDoc* document, int first, int count, CReportFieldValueCollection& values);
// The notations table rows of the current picture.
void FillNotationsTableData(int imageNumber, ThermoDoc* document, CNotationsTableData& table);
} // namespace quarnet
