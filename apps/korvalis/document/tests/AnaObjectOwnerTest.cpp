/*
 * Exercises the owners that stand between an analysis object and its document or probed data.
 * Objects are built directly against an owner, edited through its change bracket, and the results
 * are read back from the document's modified flag, its undo history and the messages it sends. The
 * same edit is silent under a read-only owner, but recorded and announced under the document's
 * own. A probed owner is asked for its coordinates, ranges and image correction, and the last test
 * checks which alarm marks reach which object.
 */
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AnaObjectActuatorStatusUpdater.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/AnaObjectOwnerProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/probes/tests/FakeProbedData.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
using test::FakeProbedData;

AnaObjectClassInfoImpl<AnaObject> g_areaInfo{"owner_test_area", e_HistRect, nullptr};

class MessageLog : public AppMessageSubscriber
{
public:
    explicit MessageLog(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages of other senders are dropped, so each count concerns the watched document
        // alone.
        if (m.source == static_cast<AppMessageSender*>(&m_doc))
            codes.push_back(m.code);
    }
    int Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int> codes;

private:
    ThermoDoc& m_doc;
};

class QuietDoc : public ThermoDoc
{
public:
    void UpdateViews(int) override {}
};

// An edit as the view makes it: the change bracket around a move.
void MoveThrough(AnaObjectOwner& owner, AnaObject& object)
{
    // The bracket must open before the move, because the closing call needs the change that was
    // returned here.
    const AnaObjectChange change = owner.BeginObjectChange(&object);
    object.Move(object.GetRect(), CPoint(0, 0), CPoint(1, 1));
    owner.EndObjectChange(change, true, &object, 3);
}
} // namespace

TEST(AnaObjectOwner, ReadOnlyDocumentOwnersChangeNothingButTheModifiedFlag)
{
    QuietDoc doc;
    MessageLog log(doc);
    AnaObjectOwnerThermoDoc readOnly(&doc, true);
    // The area knows its owner but is never added to the document's object list; whatever reaches
    // the document has to come through the owner.
    AnaObject area(&g_areaInfo, &readOnly, 0);
    area.SetRect(CRect(0, 0, 2, 2));

    const AnaObjectChange change = readOnly.BeginObjectChange(&area);
    EXPECT_TRUE(change.IsEmpty());
    MoveThrough(readOnly, area);
    // The zero means something because the same log counts one message 27 when the document's own
    // owner closes the same move further down.
    EXPECT_EQ(0, log.Count(27)) << "a read-only owner sends no change";
    EXPECT_EQ(0, doc.GetUndoHistory()->GetUndoCount());
    readOnly.SetReferenceTemperature(CReferenceTemperature(1, 300.0));
    EXPECT_FALSE(doc.GetReferenceTemperature().GetEnabled());
    readOnly.SendAppMessage(49, 0, &area);
    EXPECT_EQ(0, log.Count(49));
    EXPECT_FALSE(doc.IsModified());
    readOnly.SetModified();
    EXPECT_TRUE(doc.IsModified()) << "marking modified still reaches the document";
    // Cleared so that the later check of the flag can only be met by the document's own owner.
    doc.SetModifiedFlag(FALSE);

    // The document's own owner records the step and announces it; no object, no step.
    AnaObjectOwner* own = doc.GetAnaObjectOwner();
    EXPECT_TRUE(own->BeginObjectChange(nullptr).IsEmpty());
    own->EndObjectChange(AnaObjectChange{}, true, nullptr, 0);
    EXPECT_EQ(0, log.Count(27));
    AnaObject owned(&g_areaInfo, own, 0);
    // Placed outside the bracket: the counts of exactly one below also show that setting the
    // rectangle makes no step and sends no message 27.
    owned.SetRect(CRect(0, 0, 2, 2));
    MoveThrough(*own, owned);
    EXPECT_EQ(1, log.Count(27));
    EXPECT_EQ(1, doc.GetUndoHistory()->GetUndoCount());
    EXPECT_TRUE(doc.IsModified());

    // A change that is not committed refreshes and marks modified, but sends nothing and keeps no step.
    doc.SetModifiedFlag(FALSE);
    // The inner call runs first and supplies the change; the false argument leaves it uncommitted.
    // Both counts therefore stay at the 1 reached by the earlier move.
    own->EndObjectChange(own->BeginObjectChange(&owned), false, &owned, 0);
    EXPECT_EQ(1, log.Count(27));
    EXPECT_EQ(1, doc.GetUndoHistory()->GetUndoCount());
    EXPECT_TRUE(doc.IsModified());
}

TEST(AnaObjectOwner, ProbedOwnersPassCoordinatesUnchanged)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 8;
    thermo->m_height = 6;
    thermo->m_emissivity = 0.93;
    CRefcountPtr<FakeProbedData> data(new FakeProbedData(thermo));
    AnaObjectOwnerProbedThermoDoc owner(data);
    AnaObject area(&g_areaInfo, &owner, 0);
    // The data needs the area and the area needs the owner, so the list is filled last; GetObjects
    // further down returns it.
    data->SetObjects({&area});

    CPoint p;
    // The point lies far outside the 8 by 6 thermogram, so any clamping or scaling would show.
    owner.ImageToViewPoint(p, CPoint(123, -4));
    EXPECT_EQ(CPoint(123, -4), p);
    owner.ViewToImagePixelCenter(p, CPoint(7, 9));
    EXPECT_EQ(CPoint(7, 9), p);
    CRect r;
    owner.ViewToImageRect(r, CRect(1, 2, 3, 4));
    EXPECT_EQ(CRect(1, 2, 3, 4), r);
    double minimum = -1, maximum = -1;
    owner.GetPaletteRange(minimum, maximum);
    // The palette range of 0 to 100 and the image size of 1000 by 1000 do not follow the 8 by 6
    // thermogram.
    EXPECT_EQ(0.0, minimum);
    EXPECT_EQ(100.0, maximum);
    EXPECT_EQ(CSize(1000, 1000), owner.GetImageTransform()->GetImageSize());
    EXPECT_EQ(1.0, owner.GetZoom());
    EXPECT_EQ(nullptr, owner.GetView()->GetWindow());
    EXPECT_EQ(thermo, owner.GetThermo());
    EXPECT_EQ(std::vector<AnaObject*>{&area}, owner.GetObjects());

    // The image correction is made for the probed thermogram once and then kept.
    AnaFilter* correction = owner.GetImageCorrection();
    ASSERT_NE(nullptr, correction);
    EXPECT_EQ(correction, owner.GetImageCorrection());
    double e = 0, a = 0;
    ASSERT_TRUE(area.GetEmissivityAndAmbient(e, a));
    EXPECT_DOUBLE_EQ(0.93, e);

    // Edits go nowhere.
    EXPECT_TRUE(owner.BeginObjectChange(&area).IsEmpty());
    // No check follows; the call only has to return.
    area.SetAlarmRange(CAlarmRange());
}

TEST(AnaObjectOwner, AlarmMarksFollowTheEntriesNamingTheObject)
{
    QuietDoc doc;
    MessageLog log(doc);
    AnaObjectOwner* owner = doc.GetAnaObjectOwner();
    AnaObject bound(&g_areaInfo, owner, 1), other(&g_areaInfo, owner, 2);
    const CAlarmRange limits = bound.GetAlarmRange();
    CRefcountPtr<AlarmActuator> alarm(new AlarmActuator);
    alarm->SetCondition("Hot");
    // The id is matched by type and index: both areas are of type e_HistRect, but only the first
    // has index 1.
    alarm->SetAlarmObjectId(AnaObjectId{e_HistRect, 1});
    AlarmActuatorEntry entry;
    entry.actuator = static_cast<AlarmActuator*>(alarm);
    entry.conditionState = 1;
    entry.active = true;
    entry.abnormal = true;

    AlarmActuatorStateUpdater updater;
    AnaObjectActuatorStatusUpdater marker(updater);
    // The null entry in the object list must be passed over.
    marker.MarkObjects({&bound, &other, nullptr}, {entry}, 1);
    EXPECT_EQ(1, bound.GetActuatorStatus().attached);
    EXPECT_EQ(1, bound.GetActuatorStatus().active);
    EXPECT_EQ("Hot", bound.GetActuatorStatus().actuatorName);
    EXPECT_EQ("ALARM", bound.GetActuatorStatus().stateText);
    EXPECT_EQ(0, other.GetActuatorStatus().attached);
    EXPECT_EQ(1, log.Count(48)) << "only the changed status is announced";
    EXPECT_EQ(0, log.Count(49)) << "the measurement alarm limits are not touched";
    EXPECT_TRUE(limits == bound.GetAlarmRange());
    // Marking again with the same entry changes no status, so no second message is sent.
    marker.MarkObjects({&bound, &other}, {entry}, 1);
    EXPECT_EQ(1, log.Count(48));
    // Without entries the earlier mark is taken off, which is a change again and brings the count
    // to 2.
    marker.MarkObjects({&bound}, {}, 1);
    EXPECT_EQ(0, bound.GetActuatorStatus().attached);
    EXPECT_EQ(2, log.Count(48));
}
