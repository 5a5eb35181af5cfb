#include "korvalis/reports/PendingExports.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
bool CopyDocumentPicture(ThermoDoc*, CDC*, bool)
{
    ShowNotAvailable("Copying the image with details");
    return false;
}

bool ExportDrawing(CWnd*)
{
    ShowNotAvailable("Exporting the picture");
    return false;
}

bool ExportAllImages(ThermoDoc*, int)
{
    ShowNotAvailable("Exporting all images");
    return false;
}

bool ExportSequenceAvi(ThermoDoc*)
{
    ShowNotAvailable("AVI video export");
    return false;
}
} // namespace quarnet
