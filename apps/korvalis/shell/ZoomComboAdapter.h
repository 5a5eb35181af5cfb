#pragma once
// The zoom box of the thermogram frame's "Analysis" bar: "Auto" (fit to window), "Standard" and
// the fixed zoom levels that fit the image; choosing one applies it to the document's view, and
// the box shows the view's zoom in percent whenever the document's transform changes.

#include "korvalis/shell/AppMessageSubscriber.h"

#include <vector>

class CXTPControlComboBox;

namespace quarnet
{
class ThermoDoc;

class CZoomComboAdapter : public AppMessageSubscriber
{
public:
    // Item data of the first two entries; the levels carry their index + 1.
    static constexpr int kAutoItem = -1;
    static constexpr int kStandardItem = 0;
    // Widths of the box and of its list, in dialog units.
    static constexpr int kBoxWidthDlu = 40;
    static constexpr int kListWidthDlu = 60;

    // The box is not owned; it must outlive the adapter (the frame deletes the adapter first).
    CZoomComboAdapter(CXTPControlComboBox* combo, ThermoDoc* document);
    ~CZoomComboAdapter() override;

    // Empties the box and adds "Auto", "Standard" and the levels that fit the image on show.
    void FillLevels();
    // The frame's command 33508: applies the selected entry to the view.
    void OnSelect();
    // Writes the document's zoom as "%i%%" into the box's text.
    void ShowZoom(ThermoDoc* document);

    int GetItemData(int index) const;
    CXTPControlComboBox* GetComboBox() const { return m_combo; }
    ThermoDoc* GetDocument() const { return m_document; }
    // The list width in pixels (the toolkit's box has no list of its own width here).
    int GetListWidth() const { return m_listWidth; }

    void OnAppMessage(const AppMessage& message) override;

private:
    CXTPControlComboBox* m_combo;
    ThermoDoc* m_document;
    std::vector<int> m_itemData;
    int m_listWidth = 0;
};
} // namespace quarnet
