#pragma once
// Shows the title of the image on show in the frame-name field of the visible mode bar and widens
// the field to the title: at least the field's first width, at most twice that. The field never
// shrinks while titles change; it goes back to its first width when the image set is cleared or
// the current project changes.

#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/AppMessageSubscriber.h"

class CXTPControlEdit;

namespace quarnet
{
class ThermoDoc;

class ToolbarFrameNameSentry : public AppMessageSubscriber, public ProjectEventSink
{
public:
    ToolbarFrameNameSentry();
    ~ToolbarFrameNameSentry() override;

    // The frame-name edit of the mode bar that becomes visible (null: none). The first edit ever
    // attached fixes the base width.
    void Attach(CXTPControlEdit* edit);
    void Clear();
    void Refresh();

    int GetCharWidth() const { return m_charWidth; }
    int GetBaseWidth() const { return m_baseWidth; }
    ThermoDoc* GetDocument() const { return m_document; }

    void OnAppMessage(const AppMessage& message) override;
    void OnProjectChanged(ProjectManager& manager) override;

protected:
    // The average width of a character of the GUI font, rounded up; 0 when it cannot be measured.
    virtual int MeasureCharWidth();

private:
    ThermoDoc* m_document = nullptr;
    CXTPControlEdit* m_edit = nullptr;
    int m_charWidth = 0;
    int m_baseWidth = 0;
};
} // namespace quarnet
