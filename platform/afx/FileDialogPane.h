#pragma once
// The side pane of the real file dialog: the preview of the selected file and the check boxes
// that a CFileDialog subclass offers (ShowsPreviewPane, GetPaneCheck ...). Private to the layer
// and its tests, which look at the pane without a person answering the dialog.

#include "win/Types.h"

class CFileDialog;
class QFileDialog;
class QImage;
class QWidget;

namespace quarnet::afx::detail
{
// The size of the preview picture beside the file list.
inline constexpr SIZE kFilePreviewSize{200, 150};
// Adds the pane to a Qt file dialog of Qt's own kind (not the desktop's); null when the dialog
// offers neither a preview nor check boxes. The pane follows the dialog's current file.
QWidget* AttachFileDialogPane(QFileDialog& qt, CFileDialog& dialog);
// The preview the dialog draws for its current file, on the window colour.
QImage RenderFilePreview(CFileDialog& dialog, SIZE size);
} // namespace quarnet::afx::detail
