#pragma once
// The visual counterpart of an infrared image: the photo shown beside it. It is the photo file
// connected to the image (the first member of the image's connection group that is a photo), else
// the photo the infrared file itself carries. The counterpart of an image exists while the image
// can be read. It can be changed (another photo connected in place of the connected one) while the
// image's folder can be written; a photo from another folder is copied into the image's folder
// first, so the connection stays with the folder. A connected photo can be deleted: it leaves the
// group and its file goes to the trash (with Shift held: for good, after asking); the photo a file
// carries belongs to that file and cannot be deleted here.

#include "afx/Wnd.h"
#include "basalt_desk/FileDialogPreviewBase.h"
#include "kalo/types/VisualImage.h"
#include "ovlogic_desk/OvShell.h"

#include <memory>

namespace quarnet
{
class COvVisualCounterpart
{
public:
    // The counterpart of the image of a folder (null without an image).
    COvVisualCounterpart(const COvFolderItemRef& folder, const CMeasurementPtr& image);

    BOOL Exists() const;
    BOOL AllowsChange() const;
    BOOL AllowsDeletion() const;
    // The connected photo file (empty when the photo is the file's own or there is none).
    const CString& GetPhotoPath() const { return m_photo; }

    // Makes the photo file the image's counterpart; FALSE with the reason in error (nothing
    // changed then).
    BOOL Change(const CString& path, CString& error);
    // Deletes the connected photo (shift: for good, after asking, else into the trash, as the
    // trash's own question asks); FALSE when it stays (declined, or error says why).
    BOOL Delete(BOOL shift, CString& error, CWnd* owner = nullptr);

private:
    COvFolderItemRef m_folder;
    CMeasurementPtr m_image;
    CString m_photo;
};

// The open-file dialog of photos: the selected photo is previewed.
class COvVisualFileDialog : public CFileDialogPreviewBase
{
public:
    explicit COvVisualFileDialog(CWnd* parent = nullptr);

    CVisualImage& GetPreview() { return m_preview; }

protected:
    bool OnLoadPreview(const CString& path) override;
    void OnDrawPreview(CDC* dc, const RECT& rect) override;

private:
    CVisualImage m_preview;
};
} // namespace quarnet
