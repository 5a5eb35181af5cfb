#pragma once
// The emissivity and ambient maps page of the tools panel: the map file the active document's
// image correction uses, as one panel for its emissivities and, when the file has them, one for
// its background temperatures.

#include "korvalis/filters/DialogImagePlaceList.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
class EmisMapViewPlace;
class ThermoDoc;

class EmisMapView : public CDialogImagePlaceList
{
public:
    EmisMapView();
    ~EmisMapView() override;

    using CDialogImagePlaceList::Create;
    // Follows the active document (24 activated, 25 closed) and its correction changes (27 with
    // kind 2 for the image). Answers whether HasPlaces changed.
    bool OnAppMessage(const AppMessage& message);
    bool HasPlaces() const { return GetPlaceCount() > 0; }
    // Shows the map the document's image correction uses; without a document no panel is left.
    void RefreshPlaces();
    // Shows the map file for the document; false, with nothing changed, when the file is not a
    // map or cannot be read.
    bool ShowMapFile(const CString& path, ThermoDoc* doc);

    ThermoDoc* GetDocument() const { return m_doc; }
    // The panel of a kind (EmisMapViewPlace::kEmissivity, kBackground), or null.
    EmisMapViewPlace* GetMapPlace(int kind) const;

private:
    void ClosePlaces();

    ThermoDoc* m_doc = nullptr;
};
} // namespace quarnet
