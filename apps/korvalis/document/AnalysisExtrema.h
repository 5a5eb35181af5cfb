#pragma once
// The document's automatic hot and cold spots: the seek settings, which the analysis collection
// stores as its "dialog_extrema" record, and the spot objects that show the last search. The spots
// follow every change of the picture, the settings or a seek area; spots found again at the same
// rank are moved rather than re-created, so their labels and trend lines stay with them.

#include "basalt/Persistent.h"
#include "korvalis/analysis/ExtremaParameters.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/Geometry.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class AnaPointObj;
class CThermo;
class ThermoDoc;

class AnalysisExtrema : public AppMessageSubscriber, public IPersistentStatic
{
public:
    explicit AnalysisExtrema(ThermoDoc* document);
    ~AnalysisExtrema() override;

    const ExtremaParameters& GetParameters() const { return m_parameters; }
    // Takes the settings and brings the spots up to date at once.
    void SetParameters(const ExtremaParameters& parameters);
    // Back to the settings of a new document, nothing sought and nothing pending; the spots went
    // with the objects.
    void ForgetParameters()
    {
        m_parameters = ExtremaParameters();
        m_pending = -1;
        m_collectionResetting = false;
    }

    // Searches the thermogram (the one on show is searched as the composite the document shows)
    // with the document's corrections, range of interest and seek areas; both lists stay empty
    // when nothing is sought.
    void Seek(CThermo* thermo, std::vector<CPoint>& hot, std::vector<CPoint>& cold);

    // Asks for an update at the next idle moment; the highest level asked for wins.
    void SchedulePending(int level);
    int GetPendingLevel() const { return m_pending; }
    // Searches the current picture and moves, adds or removes the automatic spots. The level is
    // passed on with the object-changed messages of moved spots.
    void Update(int level);

    void OnAppMessage(const AppMessage& message) override;

    // Turns every automatic spot into an ordinary spot with the next free spot numbers and
    // switches the seeking off.
    void ConvertSpots();

    CString GetPersistID() const override { return "dialog_extrema"; }
    void Save(IOStream* stream) const override;
    void Load(IIStream* stream) override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

private:
    // Moves the automatic spots of one kind onto the new ones of the same rank, removes those not
    // found again and adds the rest; takes the new spots over.
    void ReplaceSpots(std::vector<AnaPointObj*> spots, bool hot, int level);
    // The user deleted an automatic spot: fewer spots are sought from now on.
    void OnSpotRemoved(AnaObject* object);

    ThermoDoc* m_document;
    ExtremaParameters m_parameters;
    int m_pending = -1;
    bool m_collectionResetting = false;
};
} // namespace quarnet
