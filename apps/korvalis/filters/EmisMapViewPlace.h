#pragma once
// One panel of the emissivity-map view: the emissivities (kind 0) or the background temperatures
// (kind 1) of a map file as a picture, with their maximum and minimum. Apply uses this part of
// the map in the image's correction; Analyze opens the map itself as the document's image.

#include "basalt/RefCount.h"
#include "korvalis/filters/DialogILPlace.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class ThermoDoc;
class ThermoPicture;

// The map the document's image correction applies: its file and which values it holds.
struct AppliedEmissivityMap
{
    CString path;
    bool emissivity = false;
    bool background = false;
};
// False when the image's emissivity filter holds no map.
bool FindAppliedEmissivityMap(ThermoDoc* doc, AppliedEmissivityMap& map);

class EmisMapViewPlace : public CDialogILPlace, public AppMessageSubscriber
{
public:
    enum : int
    {
        kEmissivity = 0,
        kBackground = 1
    };

    EmisMapViewPlace(int kind, ThermoDoc* doc);
    ~EmisMapViewPlace() override;

    // Loads the file's part of this kind as the picture and computes its values; false when the
    // file has no such part or cannot be read. Sets the map layer to load and back.
    bool LoadPicture(const CString& path);

    using CDialogILPlace::Create;
    BOOL Create(CWnd* parent) override;
    void DrawPicture(CDC* dc, const CRect& rect) override;
    void Apply(bool on) override;
    void Analyze(bool on) override;

    // The image's correction uses this file and this part of it.
    bool IsApplied() const;
    void UpdateApplyCheck();
    // Enables the boxes for the image on show and checks Analyze when that image is this map.
    void UpdateControls();
    void OnAppMessage(const AppMessage& message) override;

    int GetKind() const { return m_kind; }
    ThermoPicture* GetPicture() const { return m_picture; }
    ThermoDoc* GetDocument() const { return m_doc; }
    bool IsBusy() const { return m_busy; }
    EmisMapViewPlace* GetPartner() const { return m_partner; }
    // Makes the two places each other's partner.
    static void Pair(EmisMapViewPlace* a, EmisMapViewPlace* b);

private:
    CRefcountPtr<ThermoPicture> m_picture;
    int m_kind;
    ThermoDoc* m_doc;
    EmisMapViewPlace* m_partner = nullptr;
    int m_savedFrame = -1;
    bool m_busy = false;
};
} // namespace quarnet
