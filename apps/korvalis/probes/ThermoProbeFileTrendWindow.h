#pragma once
// The trend window over a trend file recorded earlier ("irtrend" binary or "irtrend.csv" Excel
// files): the file is read whole once, the user chooses which of its measurements to show, and the
// window starts with a fixed period over the whole file. It is saved with the analysis collection
// as the file's path and the chosen measurements; restoring reads the file again.

#include "feedcore/ThermoProbeNames.h"
#include "korvalis/probes/ThermoProbeTrendMeWindow.h"

#include <functional>
#include <vector>

namespace quarnet
{
// Chooses the measurements of a file to show, out of all of the file's, starting from a
// preselection; false when the user cancelled.
using FileTrendMeasurementChooser = std::function<bool(CWnd* parent, const std::vector<ThermoProbeMeasurementId>& all,
                                                       const std::vector<ThermoProbeMeasurementId>& preselected,
                                                       std::vector<ThermoProbeMeasurementId>& chosen)>;
// The chooser the file trends use (the trend dialog); without one, a file opens with all its
// measurements and the window offers no choice.
void SetFileTrendMeasurementChooser(FileTrendMeasurementChooser chooser);

class ThermoProbeFileTrendWindow : public ThermoProbeTrendMeWindow
{
public:
    enum : UINT
    {
        kCmdSelectMeasurements = 33590,
        kCmdWholePeriod = 33627,
        kContextMenu = 125,
        kContextPopup = 3,
    };

    class Persist : public ThermoProbeTrendMeWindowPersist
    {
    public:
        static constexpr const char* kTag = "thermo_probe_file_trend_window";
        Persist() = default;
        explicit Persist(const ThermoProbeFileTrendWindow& window);
        CString GetTag() const override { return kTag; }
        void Save(IOStream* stream) const override;
        void Load(IIStream* stream) override;
        ThermoProbeTrendMeWindow* CreateTrendWindow(CDocument* document, DWORD exStyle, DWORD style, const RECT& rect,
                                                    CWnd* parent, UINT id) override;

        CString m_path;
        std::vector<ThermoProbeMeasurementId> m_ids;
    };

    // A freshly opened file: its trend and format as read.
    ThermoProbeFileTrendWindow(const CString& path, ThermoProbeTrend* trend,
                               const std::vector<KaloMeasurementValue>& fileFormat,
                               const std::vector<ThermoProbeMeasurementId>& ids);
    // Restoring: reads the file itself; the reader's CCustomException* goes to the caller.
    ThermoProbeFileTrendWindow(const CString& path, const std::vector<ThermoProbeMeasurementId>& ids);
    ~ThermoProbeFileTrendWindow() override;

    bool CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out) override;
    CString GetTitle() const override;
    void ShowContextMenu() override;
    void ShowWholePeriod();

    const CString& GetPath() const { return m_path; }
    const std::vector<ThermoProbeMeasurementId>& GetMeasurementIds() const { return m_ids; }
    // Whether the ids name measurements of the file (the window shows only those).
    bool HasMeasurements() const { return !m_shown.empty(); }
    // The file's name with a trend extension ("irtrend", "irtrend.csv", any case) and the character
    // before it removed, unless the name is nothing but the extension.
    static CString StripTrendExtension(const CString& name);
    // The measurements of a file format that the ids name, in id order.
    static std::vector<KaloMeasurementValue> FormatOf(const std::vector<ThermoProbeMeasurementId>& ids,
                                                      const std::vector<KaloMeasurementValue>& fileFormat);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg void OnSelectMeasurements();
    afx_msg void OnUpdateSelectMeasurements(CCmdUI* cmdUI);
    afx_msg void OnWholePeriod();
    afx_msg void OnUpdateAlways(CCmdUI* cmdUI);

private:
    void Init(ThermoProbeTrend* trend);
    void ShowMenuAt(CPoint point, UINT align);

    CString m_path;
    CRefcountPtr<ThermoProbeTrendPeriod> m_period;
    std::vector<KaloMeasurementValue> m_fileFormat;
    std::vector<ThermoProbeMeasurementId> m_ids;
    std::vector<KaloMeasurementValue> m_shown;
    ThermoProbeTrendDiagramDrag m_drag;
};

// Opening a trend file: its measurements are chosen, the file is read and the window created; an
// error is shown and null returned when the file cannot be read.
ThermoProbeFileTrendWindow* OpenTrendFileWindow(const CString& path, const RECT& rect, CWnd* parent, UINT id);
} // namespace quarnet
