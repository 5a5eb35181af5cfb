#pragma once
// The modal notations editor of one image or of one folder: the notations editor over the
// notations and the set they inherit from, with OK and Cancel. For an image, OK writes the edited
// notations to the image's measurement (undoable, marked modified). A folder's own notations (for
// the notations briefcase: the notations shared by all folders) are kept in the file
// "folder.ovnotes" in that folder, which OK writes at once. Cancel leaves everything as it was.
// The editor opens with the first row being edited, so the first key typed goes into it.

#include "afx/Dialog.h"
#include "ovlogic_desk/OvShell.h"

#include <memory>

namespace quarnet
{
class CLegacyNotations;
class CLegacyNotationsEditor;

class COvFrameAnnoEditor : public CDialog
{
public:
    explicit COvFrameAnnoEditor(const COvShellItemRef& item, CWnd* parent = nullptr);
    ~COvFrameAnnoEditor() override;

    // The name of a folder's notations file.
    static const char* const kFolderNotationsFileName;

    // The image's measurement (null when the item carries none).
    CMeasurement* GetMeasurement() const { return m_measurement.get(); }
    // The file of a folder's own notations (empty for an image). DoModal answers IDCANCEL without a
    // window for an item that is neither, and for a folder whose notations file cannot be read.
    const CString& GetFolderNotationsPath() const { return m_folderFile; }
    CLegacyNotationsEditor* GetEditor() const { return m_editor.get(); }
    // The notations being edited (a copy of the image's until OK).
    CLegacyNotations& GetEdited() const { return *m_edited; }

    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg LRESULT OnStartEditing(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    COvShellItemRef m_item;
    CMeasurementPtr m_measurement;
    std::unique_ptr<CLegacyNotationsEditor> m_editor;
    std::shared_ptr<CLegacyNotations> m_inherited;
    std::shared_ptr<CLegacyNotations> m_edited;
    CString m_folderFile;
    // Why the folder's notations cannot be edited (empty when they can).
    CString m_folderError;
};
} // namespace quarnet
