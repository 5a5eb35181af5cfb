#include "korvalis/reports/ImageExporter.h"

namespace quarnet
{
namespace
{
ImageExporter::PictureSource* g_source = nullptr;
}

void ImageExporter::SetPictureSource(PictureSource* source)
{
    g_source = source;
}

ImageExporter::PictureSource* ImageExporter::GetPictureSource()
{
    return g_source;
}

bool ImageExporter::CopyToClipboard(ThermoDoc*, int, int, bool)
{
    return false;
}
} // namespace quarnet
