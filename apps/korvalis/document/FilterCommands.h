#pragma once
// The document's filter commands: constant averaging of the image or of the active object, the
// image subtraction filter, the automation's subtraction, and the document's correction applied
// to another thermogram. Every change of a chain is framed alike: the change with its undo call,
// then EndFilterChange filters the target's area again, tells the views and, for the user's
// commands, marks the document modified.

#include <memory>

class CCmdUI;
class CWnd;

namespace quarnet
{
class AnaObject;
class AnaFilterList;
class ThermoDoc;
class CThermo;
class ThermoCorrectionScope;

// The steps every filter change ends with: EndObjectChange with the target, message 27 (param 2,
// the target) and, when markModified, the modified flag. A filter change never moves its target,
// so the area refreshed is the one the target (the whole image for none) covers now.
void EndFilterChange(ThermoDoc* document, AnaObject* target, bool markModified);
// The constant averaging of the active object (any kind) or of the image: rate 1 removes an
// existing one, any other rate changes it; without one, one of the rate is added (rate 1 too).
// One undo step.
void SetConstAveraging(ThermoDoc* document, int rate);
// Disabled unless the active object is a spot, line or area (or there is none); checked when the
// rate is the chain's (1 without a constant averaging); disabled while the target is locked.
void UpdateConstAveragingCommand(ThermoDoc* document, int rate, CCmdUI* ui);
// Edits the image's subtraction filter (type 10), or creates one through its class's Create.
void EditSubtractionFilter(ThermoDoc* document, CWnd* view);
// The automation routines' subtraction: ensures the image chain has one; no undo, not modified.
void AddSubtractionFilter(ThermoDoc* document);
// Opens a correction scope on the thermogram with the correction of the document image's
// emissivity filter; with none, with one empty parameter set kept for the program's life. A scope
// held before is closed first.
void GetDocumentCorrectionParameters(std::unique_ptr<ThermoCorrectionScope>& scope, CThermo* thermo,
                                     ThermoDoc* document);
} // namespace quarnet
