/*
 * Builds process-wide values during static construction and keeps self-registering units linked.
 * The curl object, the scaled sizes and the shared names live for the whole run and are only read
 * after they are built. The sizes sit behind a function and are computed on first use, whereas the
 * curl object and the names depend on this unit's own initialisation having run.
 */
#include "korvalis/shell/StaticRegistrations.h"
#include "korvalis/shell/PreviewPictureWindow.h"

#include "basalt/ProcessServices.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/automation/ActionRoutineEmail.h"
#include "korvalis/automation/ActionRoutineImageSubtraction.h"
#include "korvalis/automation/ActionRoutinePython.h"
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "korvalis/automation/ActionRoutineSnapshot.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/probes/ThermoProbeTrendUI.h"

#include <atomic>

namespace quarnet
{
namespace
{
// libcurl's global state for the whole run; the application object holds a second reference.
CurlInitializer g_curl;
} // namespace

void KeepStaticRegistrations()
{
    // Referring to one function of each unit is enough; the volatile store keeps the references.
    static std::atomic<const void*> sink;
    // A function named with & is only referred to and does not run. Each Factory() below is really
    // called, and the address of its result is stored, so those factories exist once this returns.
    sink = reinterpret_cast<const void*>(&GetAggregateClassInfos);
    // The preview records of documents and collections.
    sink = &PreviewPictureWindow::Factory();
    sink = &PreviewPlacementStore::Factory();
    // The trend windows of the trend panes.
    sink = &ThermoProbeTrendPersistent::Factory();
    // The automation routine types.
    sink = reinterpret_cast<const void*>(&ActionRoutineImageSubtraction::FormatPanelName);
    sink = reinterpret_cast<const void*>(&GetDefaultSnapshotLocation);
    sink = reinterpret_cast<const void*>(&ActionRoutinePython::GetKindDisplayName);
    sink = reinterpret_cast<const void*>(&ActionRoutinePTZ::Create);
    sink = reinterpret_cast<const void*>(&BuildEmailBody);
}

// Meaningful once this unit's statics are built; the order between units is not fixed, so another
// unit's static initialiser should not rely on it.
bool IsCurlReady()
{
    return g_curl.IsInitialized();
}

// The local static makes the first caller do the conversion, even one in another unit's static
// construction. At 144 DPI, for example, 24 becomes 36 and 270 becomes 405. The values follow the
// field order of ScaledSizes and stay fixed, so a later DPI change does not reach them.
const ScaledSizes& GetScaledSizes()
{
    static const ScaledSizes sizes = []
    {
        const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
        return ScaledSizes{dpi.ToScreenDPI(2), dpi.ToScreenDPI(3), dpi.ToScreenDPI(24), dpi.ToScreenDPI(270),
                           dpi.ToScreenDPI(340)};
    }();
    return sizes;
}

namespace
{
// Converted during static construction, as the units that use them expect.
[[maybe_unused]] const ScaledSizes& g_sizes = GetScaledSizes();
} // namespace

namespace names
{
// A const at namespace scope is normally private to its unit; the extern declarations in the
// included header make these visible to others. A new name therefore needs its declaration there
// too.
const CString ActionsList("ActionsList"), ActuatorsList("ActuatorsList"), ConditionsList("ConditionsList"),
    ProcessControlSetupPlacement("Windows\\ProcessControlSetupDialog"), Placement("Placement"), Page("Page"),
    CurrentProject("CurrentProject"), ProjectExtension("pproj"), CollectionExtension("clt");
const CString ImageStreamer("ImageStreamer"), Health("Health"), GPSTrackerSection("GPSTracker"),
    LastConnectParameters("LastConnectParameters"), ImageRecorder("ImageRecorder"),
    UnattendedImageRecorder("UnattendedImageRecorder"), NoValue("--");
const CString UnattendedTrendRecorder("UnattendedTrendRecorder"), ProjectPlaceholder("<project>");
const CString SequenceCollectionExtension("cltsq");
const CString WordReport("WordReport"), DialogReportTemplatesPlacement("DialogReportTemplatesPlacement"),
    SequenceSaverSection("CONFIG\\SequenceSaver");
const CString DiagramMore("<<<"), OwnFilterMark("'");
const CString CommandBarsSection("Settings\\CommandBars"), PanesSection("PanesA");
const CString IdSystem("id_system"), IdFileName("id_filename"), IdAcquisitionFrameId("id_acqusition_frame_id"),
    IdSerialNumber("id_serial_number"), IdSize("id_size"), IdDate("id_date"), IdTime("id_time"),
    IdTimeDelta("id_time_delta"), IdCalibrationRange("id_calibration_range"), IdEmissivity("id_emissivity"),
    IdAmbient("id_ambient"), IdTempOffset("id_temp_offset"), IdMessage("id_message");
} // namespace names
} // namespace quarnet
