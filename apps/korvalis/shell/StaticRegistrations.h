#pragma once
// Process-wide values the program builds once during static construction: libcurl's global state
// with all features, a few sizes scaled from 96 DPI to the screen, and the names of settings
// sections, keys and file extensions that several units share.

#include "win/String.h"

namespace quarnet
{
// The logical sizes 2, 3, 24, 270 and 340 in screen pixels, converted once.
struct ScaledSizes
{
    int px2;
    int px3;
    int px24;
    int px270;
    int px340;
};
const ScaledSizes& GetScaledSizes();

// Keeps the units whose only job is to register something in the program: the linker drops a
// static library's unit that nothing refers to, and its registrations with it. The application
// object calls it; every such unit is named here.
void KeepStaticRegistrations();

// Whether the static libcurl initialisation succeeded.
bool IsCurlReady();

namespace names
{
// Automation.
extern const CString ActionsList, ActuatorsList, ConditionsList, ProcessControlSetupPlacement, Placement, Page,
    CurrentProject, ProjectExtension, CollectionExtension;
// Acquisition.
extern const CString ImageStreamer, Health, GPSTrackerSection, LastConnectParameters, ImageRecorder,
    UnattendedImageRecorder, NoValue;
// Probes and trends.
extern const CString UnattendedTrendRecorder, ProjectPlaceholder;
// Sequence collections.
extern const CString SequenceCollectionExtension;
// Reports.
extern const CString WordReport, DialogReportTemplatesPlacement, SequenceSaverSection;
// Diagrams and analysis objects.
extern const CString DiagramMore, OwnFilterMark;
// Main frame.
extern const CString CommandBarsSection, PanesSection;
// Rows of the camera information window.
extern const CString IdSystem, IdFileName, IdAcquisitionFrameId, IdSerialNumber, IdSize, IdDate, IdTime, IdTimeDelta,
    IdCalibrationRange, IdEmissivity, IdAmbient, IdTempOffset, IdMessage;
} // namespace names
} // namespace quarnet
