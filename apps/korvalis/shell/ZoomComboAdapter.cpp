/*
 * Fills a toolkit combo box with zoom choices, applies the chosen or typed one to the document's
 * view and writes the current zoom back as text. m_itemData runs parallel to the box's entries and
 * serves to recognise "Auto"; the percentage itself is read from the edit text. When the document
 * reports a changed view transform, OnAppMessage refreshes that text.
 */
#include "korvalis/shell/ZoomComboAdapter.h"

#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/shell/AppMessage.h"
#include "xtp/Control.h"

#include <cstdlib>

namespace quarnet
{
namespace
{
// Horizontal dialog units to pixels: the dialog font's average character is 6 pixels wide at
// 96 DPI, and a dialog unit is a quarter of it.
int DluToPixelsX(int dlu)
{
    const int dpi = CScreenDPIInfo::Instance().GetDPIX() > 0 ? CScreenDPIInfo::Instance().GetDPIX() : 96;
    // Multiplies before dividing to keep the integer result exact for longer: 40 units give 60
    // pixels at 96 DPI and 90 at 144 DPI.
    return dlu * 6 * dpi / (4 * 96);
}
} // namespace

CZoomComboAdapter::CZoomComboAdapter(CXTPControlComboBox* combo, ThermoDoc* document)
    : AppMessageSubscriber(1), m_combo(combo), m_document(document)
{
    if (!m_combo)
        return;
    m_combo->SetDropDownListStyle(TRUE);
    m_combo->SetWidth(DluToPixelsX(kBoxWidthDlu));
    m_listWidth = DluToPixelsX(kListWidthDlu);
    FillLevels();
}

CZoomComboAdapter::~CZoomComboAdapter() = default;

void CZoomComboAdapter::FillLevels()
{
    // Every AddString below is paired with one push_back, which keeps list positions and item data
    // in step. Without a document the box holds just the two fixed entries.
    m_itemData.clear();
    if (!m_combo)
        return;
    m_combo->ResetContent();
    m_combo->AddString(TranslateText("D0009", "Auto"));
    m_itemData.push_back(kAutoItem);
    m_combo->AddString(TranslateText("OV0401", "Standard"));
    m_itemData.push_back(kStandardItem);
    if (!m_document)
        return;
    const ThermoDocDisplay display = m_document->GetDisplay();
    for (int i = 0; i < ThermoDocDisplay::GetZoomLevelCount(); ++i)
    {
        const int level = ThermoDocDisplay::GetZoomLevel(i);
        if (!display.ZoomLevelFits(level) || level > display.GetMaxZoomPercent())
            continue;
        CString text;
        text.Format("%i%%", level);
        m_combo->AddString(text);
        // Stores the level's index in the full table, not its list position, because skipped
        // levels leave no gap in the box.
        m_itemData.push_back(i + 1);
    }
}

// An index outside the list, such as -1 for no selection, counts as the standard entry and so is
// never mistaken for "Auto".
int CZoomComboAdapter::GetItemData(int index) const
{
    return index >= 0 && index < static_cast<int>(m_itemData.size()) ? m_itemData[static_cast<size_t>(index)]
                                                                      : kStandardItem;
}

void CZoomComboAdapter::OnSelect()
{
    if (!m_combo || !m_document)
        return;
    auto* view = dynamic_cast<ThermoView*>(m_document->GetView());
    if (!view)
        return;
    m_document->SetModifiedFlag(TRUE);
    if (GetItemData(m_combo->GetCurSel()) == kAutoItem)
    {
        view->SetFitToWindow(true);
        return;
    }
    // Fit to window has to be off before a fixed percentage is set. The zoom change then sits
    // between the anchor's Begin and End.
    view->SetFitToWindow(false);
    ZoomAnchor anchor(view);
    anchor.Begin(CPoint(-1, -1));
    ThermoDocDisplay display = m_document->GetDisplay();
    const int typed = std::atoi(m_combo->GetEditText().GetString());
    // atoi stops at the percent sign, so "150%" gives 150, which is then clamped. Text without a
    // leading number, such as "Standard", gives 0 and selects the standard zoom.
    const int percent = typed != 0 ? display.ClampZoomPercent(typed) : display.GetStandardZoomPercent();
    display.SetZoomPercent(percent);
    anchor.End();
}

void CZoomComboAdapter::ShowZoom(ThermoDoc* document)
{
    if (!m_combo || !document)
        return;
    CString text;
    text.Format("%i%%", document->GetDisplay().GetZoomPercent());
    m_combo->SetEditText(text);
}

void CZoomComboAdapter::OnAppMessage(const AppMessage& message)
{
    // Changes in other documents are ignored, since the box belongs to one document.
    if (message.code == AppMsg::ViewTransformChanged && m_document &&
        message.source == static_cast<AppMessageSender*>(m_document) && message.param == 0)
        ShowZoom(m_document);
}
} // namespace quarnet
