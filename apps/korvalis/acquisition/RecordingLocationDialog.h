#pragma once
// The save-sequence dialog: shows a recording location's folder and sample file name, lets the
// user pick another file name through a save dialog and choose between one sequence file and
// separate frame files. It works on its own copy of the location; GetLocation hands it back.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class RecordingLocation;

class RecordingLocationDialog : public CDialog
{
public:
    static constexpr UINT IDD = 189;
    enum : int
    {
        kDirectory = 417,
        kSampleName = 418,
        kStoreSeparately = 459,
        kChange = 469,
        kAdvanced = 470
    };

    RecordingLocationDialog(const RecordingLocation& location, CWnd* parent);
    ~RecordingLocationDialog() override;

    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    void SetLocation(const CRefcountPtr<RecordingLocation>& location);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void ShowLocation();
    void OnChange();

    CRefcountPtr<RecordingLocation> m_location;
};

// The file route behind the change button: a save dialog starting at the location's folder and
// name; the chosen folder and the file name without extension, with a counter, make the new
// location (flags kept). False when cancelled.
bool ChooseLocationFile(CWnd* parent, const RecordingLocation& current, CRefcountPtr<RecordingLocation>& chosen);
} // namespace quarnet
