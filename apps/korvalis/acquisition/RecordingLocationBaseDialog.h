#pragma once
// The common part of the dialogs that choose a recording location: the location's folder and
// sample file name, the change button (a file dialog) and "::" (the full location editor). The
// dialog works on its own copy of the location; GetLocation hands it back.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class RecordingLocation;

class RecordingLocationBaseDialog : public CDialog
{
public:
    enum : int
    {
        kDirectory = 417,
        kSampleName = 418,
        kChange = 469,
        kAdvanced = 470
    };

    RecordingLocationBaseDialog(UINT templateId, const RecordingLocation& location, CWnd* parent);
    ~RecordingLocationBaseDialog() override;

    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    // Holds the location, tells OnLocationChanged, then shows it.
    void SetLocation(const CRefcountPtr<RecordingLocation>& location);
    // Enables or disables the location's four controls together.
    void EnableLocationControls(bool enable);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    virtual void OnLocationChanged(const CRefcountPtr<RecordingLocation>&) {}
    // Shows the location's folder and sample file name.
    virtual void ShowLocation();

    CRefcountPtr<RecordingLocation> m_location;
};

// The file route behind the change button: a save dialog offering the location's suggested path;
// the chosen folder and the file name without extension (mode "Counter", no digits) make the new
// location, flags kept. False when cancelled.
bool ChooseLocationFile(CWnd* parent, const RecordingLocation& current, CRefcountPtr<RecordingLocation>& chosen);
} // namespace quarnet
