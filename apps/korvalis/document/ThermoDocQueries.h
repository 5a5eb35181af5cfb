#pragma once
// Questions the tool pages ask of the thermogram document about the image on show.

namespace quarnet
{
class ThermoDoc;

// A document whose thermogram holds more than one image (super frames).
bool IsMultiImageDocument(ThermoDoc* doc);
// Some image of the document's thermogram carries metadata.
bool HasImageMetadata(ThermoDoc* doc);
// The document's image carries a GPS frame, or the document is a time sequence with frames.
bool HasGPSData(ThermoDoc* doc);
// The thermogram on show carries a GPS frame.
bool HasGPSFrame(ThermoDoc* doc);
} // namespace quarnet

namespace quarnet
{
// The images of the document's thermogram in use, bit i for image i: the document's choice, else
// every image. 0 without a document.
unsigned GetDocumentImageMask(ThermoDoc* doc);
// Stores the document's choice (0: every image) and tells with message 52 when it changed.
void SetDocumentImageMask(ThermoDoc* doc, unsigned mask);
} // namespace quarnet
