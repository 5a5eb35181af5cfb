#pragma once
// The "Image Metadata" page of the tools panel: the metadata entries of the images of the
// thermogram on show, read-only, in a property inspector. A thermogram whose metadata has the
// same shape as the one shown keeps the properties and only updates their values; playback
// refreshes the page at most every 100 ms, and a hidden page only remembers that it is stale.

#include "afx/Wnd.h"
#include "basalt/PropertyInspector.h"
#include "basalt/TickCounter.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>

namespace quarnet
{
class MetadataCompositeProp;
class ThermoDoc;

class ImageMetadataWindow : public CWnd, public AppMessageSubscriber, public CPropertyInspector::Styler
{
public:
    static constexpr UINT kWindowId = 2;
    static constexpr UINT kInspectorId = 1;
    static constexpr UINT kMsgChildResized = 2125;
    static constexpr int kMinTrackWidth = 180;
    static constexpr int kMaxTrackWidth = 20000;
    static constexpr int64_t kRefreshIntervalMs = 100;

    ImageMetadataWindow();
    ~ImageMetadataWindow() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent);

    ThermoDoc* GetDocument() const { return m_document; }
    void SetDocument(ThermoDoc* document) { m_document = document; }
    // Marks the page stale and refreshes it now when it is visible.
    void Invalidate();
    void Refresh();
    bool IsStale() const { return m_stale; }

    CPropertyInspector& GetInspector() { return m_inspector; }
    MetadataCompositeProp* GetComposite() const { return m_composite.get(); }
    int GetRefreshCount() const { return m_refreshes; }

    void OnAppMessage(const AppMessage& message) override;
    // Styler: the name column takes half the width.
    int GetSize(int index) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    ThermoDoc* m_document = nullptr;
    bool m_stale = true;
    CTickCounter m_sinceRefresh;
    CPropertyInspector m_inspector;
    std::unique_ptr<MetadataCompositeProp> m_composite;
    int m_refreshes = 0;
};
} // namespace quarnet
