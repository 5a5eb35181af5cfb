#pragma once
// The values of the global scheme's fields for the images of a report frame: image data,
// correction parameters, camera, comments, notations and every spot, line, area and object pair,
// as texts in the user's display unit.

#include "win/String.h"

namespace quarnet
{
class AnaObject;
class CNotationsTableData;
class CReportFieldValueCollection;
class CThermo;
class ThermoDoc;

// The value with the user's default precision and the unit's sign.
CString FormatTemperatureValue(const CThermo* thermo, double value);
// The same with the thermogram of the object.
CString FormatObjectTemperature(const AnaObject* object, double value);

// Every entry of the document's current picture under the image number.
void FillImageFieldValues(int imageNumber, ThermoDoc* document, CReportFieldValueCollection& values);
// Every image of the frame of count images from first: the current one without a change of frame,
// then the others selected in turn; stops at the sequence's end or at a frame that cannot be
// selected. The document stays on the last frame selected.
void FillFrameFieldValues(ThermoDoc* document, int first, int count, CReportFieldValueCollection& values);
// The notations table rows of the current picture.
void FillNotationsTableData(int imageNumber, ThermoDoc* document, CNotationsTableData& table);
} // namespace quarnet
