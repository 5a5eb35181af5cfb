#pragma once
// Start-up registration of every camera record, image type, sequence-reader factory and visual
// image type of the library: the one table of the formats, kept beside the families so that the
// thermogram model and the image types never include a family's header. The host calls, once each and on one thread
// before any file is recognised or any type is looked up: LoadTemperatureSettings, then RegisterBuiltinTypes,
// RegisterVendorTypes and RegisterVendorVisualTypes. The registry's type cache is built on the
// first lookup and never rebuilt, so every registration must come first.
//
// The order of the registrations, together with the objects' order keys, is the order in which
// detection tries the image types and the sequence factories: the vendor formats before the own
// formats, the FLIR image component after every other reader, and the grey-scale pictures last.
//
// A second call of any entry point registers nothing again.

namespace quarnet
{

// The own formats and pseudo-cameras, and the Avio, DIAS and line-scanner families.
void RegisterBuiltinTypes();
// The other vendor families.
void RegisterVendorTypes();
// The vendor visual-image types, appended to the visual-type list.
void RegisterVendorVisualTypes();

} // namespace quarnet
