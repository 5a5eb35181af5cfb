#pragma once
// The full editor of a recording location: folder, name text, the way names are made unique,
// the frame tag and the digits of the counter, with a sample name. It works on its own copy of
// the location; on OK GetLocation hands the edited one back.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class RecordingLocation;

class AdvRecordingLocationDialog : public CDialog
{
public:
    static constexpr UINT IDD = 403;
    static constexpr int kFolder = 376;
    static constexpr int kName = 378;
    static constexpr int kBrowse = 458;
    static constexpr int kSample = 468;
    static constexpr int kDigitsSpin = 700;
    static constexpr int kDigits = 729;
    static constexpr int kModeFirst = 730; // 730 + unique-name mode, to 734
    static constexpr int kModeLast = 734;
    static constexpr int kFrameTag = 735;

    AdvRecordingLocationDialog(const RecordingLocation& location, CWnd* parent);
    ~AdvRecordingLocationDialog() override;

    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    CRefcountPtr<RecordingLocation> BuildLocation();
    void EnableDigits();
    void UpdateSample();
    void OnBrowse();
    LRESULT Spin(UINT message, WPARAM wParam, LPARAM lParam);

    CRefcountPtr<RecordingLocation> m_location;
    bool m_ready = false;
};
} // namespace quarnet
