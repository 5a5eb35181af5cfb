#pragma once
// The modal notations editor of one image: the notations editor over the image's notations and
// the set they inherit from, with OK and Cancel. OK writes the edited notations to the image's
// measurement (undoable, marked modified); Cancel leaves it as it was.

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

    // The image's measurement (null when the item carries none; DoModal then answers IDCANCEL).
    CMeasurement* GetMeasurement() const { return m_measurement.get(); }
    CLegacyNotationsEditor* GetEditor() const { return m_editor.get(); }
    // The notations being edited (a copy of the image's until OK).
    CLegacyNotations& GetEdited() const { return *m_edited; }

    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    COvShellItemRef m_item;
    CMeasurementPtr m_measurement;
    std::unique_ptr<CLegacyNotationsEditor> m_editor;
    std::shared_ptr<CLegacyNotations> m_inherited;
    std::shared_ptr<CLegacyNotations> m_edited;
};
} // namespace quarnet
