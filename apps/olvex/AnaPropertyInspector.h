#pragma once
// The analyser's Inspector pane: the properties of the focused shape of the shown measurement, or
// of its image when no shape has the focus, or of the folder's measurement list when the image is
// not analysed. Edits are undoable through the measurement's undo manager. The pane's title
// follows what is shown. Its context menu copies the rows as text or as a picture.

#include "basalt/PropertyInspector.h"
#include "olvex/AnalysisMenus.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

#include <memory>

class CCmdUI;

namespace quarnet
{
class IAnaControlCaption;
class ISplitterStyler;
class COvShapeProperties;
class MeasurementListProperties;
class CMeasurementPropertyColorer;

class CAnaPropertyInspector : public CPropertyInspector,
                              public IOvShapeCollectEventSink,
                              public CPropertyInspector::Styler
{
public:
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdCopyPicture = 33045;
    // The "Inspector" popup of the analyser's context-menu resource 146.
    static constexpr int kMenuPopup = kInspectorPopup;

    CAnaPropertyInspector();
    ~CAnaPropertyInspector() override;

    void SetCaptionSink(IAnaControlCaption* sink) { m_caption = sink; }
    // The base creation (a failure fails), the styler, an empty caption, no root.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The measurement whose properties are shown (null: none): its focused shape, else its image.
    void SetMeasurement(const CMeasurementPtr& measurement);
    CMeasurement* GetMeasurement() const { return m_measurement.get(); }
    // Shows the list's properties (owned) with the caption "Properties: <list name>", in place of
    // an image without a measurement; dropped when a measurement is set.
    void SetMeasurementListProperties(std::unique_ptr<MeasurementListProperties> properties);
    MeasurementListProperties* GetMeasurementListProperties() const { return m_listProperties.get(); }
    // The root and the pane's title.
    void SetRoot(IPropComposite* root, const CString& caption);
    // The shape whose properties are shown (null for the image).
    COvShapePtr GetShownShape() const;
    // What is shown made again from the shape or the image (after a change of the settings that
    // decide how values read).
    void RefreshShown();
    const CString& GetCaption() const { return m_captionText; }

    // The style: metrics 1, 2 and 4 are 3, metric 3 is 2, metric 5 is 50, metric 6 is 40, the
    // others 0; long values other than 0 come from the base, 0 answers 0.
    int GetSize(int index) override;
    long GetLong(int index) override;
    ISplitterStyler* GetSplitterStyler();

    void OnShapeCollectEvent(COvShapeCollection* source, const OvShapeCollectEvent& event) override;

    void OnCopy();
    void OnCopyPicture();
    void OnUpdateCopy(CCmdUI* cmdUI);
    void OnUpdateCopyPicture(CCmdUI* cmdUI);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    afx_msg void OnNcPaint();
    afx_msg void OnDestroy();

private:
    void ShowImage();
    void ShowShape(const COvShapePtr& shape);
    void Leave();

    IAnaControlCaption* m_caption = nullptr;
    CMeasurementPtr m_measurement;
    std::unique_ptr<COvShapeProperties> m_shapeProperties;
    std::unique_ptr<MeasurementListProperties> m_listProperties;
    std::unique_ptr<CMeasurementPropertyColorer> m_colorer;
    ISplitterStyler* m_splitter = nullptr;
    CString m_captionText;
};
} // namespace quarnet
