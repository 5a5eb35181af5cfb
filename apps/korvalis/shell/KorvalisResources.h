#pragma once
// The resources of the analysis program: the main menu and accelerator table (101), the pictures
// of the tool-bar buttons and the texts of the main window's status indicators. Registered once,
// before the main window is made.

#include <vector>

namespace quarnet
{
// Safe to call more than once.
void RegisterKorvalisResources();

// The commands the pictures of the mode-bar strip (24 x 24) and of the Report-bar strip (16 x 16)
// stand for, in strip order.
std::vector<unsigned> ModeBarPictureIds();
std::vector<unsigned> ReportBarPictureIds();
// The commands of the picture window's bar strip (16 x 16), in strip order.
std::vector<unsigned> PreviewBarPictureIds();

// Resource ids of the main window.
constexpr unsigned kMainMenuId = 101;
constexpr unsigned kMainAcceleratorsId = 101;
constexpr unsigned kModeBarBitmapId = 101;
constexpr unsigned kReportBarBitmapId = 1155;
constexpr unsigned kPreviewBarBitmapId = 344;
// The row images of the analysis value tables: 14 x 14 pictures on magenta (0xFF00FF, the
// transparent colour): 0 spot, 1 spot found by hot and cold seeking, 2 connection, 3 line, 4 area.
constexpr unsigned kAnalysisRowBitmapId = 319;
constexpr int kAnalysisRowImageWidth = 14;
constexpr int kAnalysisRowImageCount = 5;
// The context menus of the windows (popup 0 the image, 16 an analysis object, 20 averaging).
constexpr unsigned kContextMenuId = 125;
constexpr int kContextMenuPopupCount = 31;
// Registered with the other resources.
void RegisterContextMenuResource();
} // namespace quarnet
