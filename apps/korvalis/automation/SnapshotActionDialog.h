#pragma once
// The snapshot routine's settings panel (template 424): show on screen, save to disk with the
// recording location (folder, sample name, the change button and "::"), the file format and the
// JPEG preview beside the file. Every change goes straight into the routine.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutineDialog.h"

namespace quarnet
{
class ActionRoutineSnapshot;
class RecordingLocation;

class SnapshotActionDialog : public ActionRoutinePanel
{
public:
    static constexpr UINT IDD = 424;
    enum : int
    {
        kDirectory = 417,
        kSampleName = 418,
        kChange = 469,
        kAdvanced = 470,
        kFormatList = 788,
        kJpegPreview = 800,
        kSaveToDisk = 802,
        kShowOnScreen = 803,
        kFormatLabel = 835,
    };

    explicit SnapshotActionDialog(ActionRoutineSnapshot* routine);
    ~SnapshotActionDialog() override;

    BOOL OnInitDialog() override;
    // The location the panel shows (the routine's, or the default one).
    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    // Takes a new location into the panel and the routine.
    void SetLocation(const CRefcountPtr<RecordingLocation>& location);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillFormatList(int options);
    void ShowLocation();
    // The controls into the routine's options, then the enable rule.
    void StoreOptions();
    void UpdateEnabled();
    int GetSelectedFormatBits() const;

    CRefcountPtr<ActionRoutineSnapshot> m_routine;
    CRefcountPtr<RecordingLocation> m_location;
};
} // namespace quarnet
