// The observers that keep derived state of the document in step: the watch's dependent filters,
// the scale sentries and the dew-point isotherm.
#include "korvalis/document/DewPointSentry.h"
#include "korvalis/document/TemperatureScaleSentry.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocScaleSentry.h"
#include "korvalis/document/ThermoDocWatch.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "korvalis/shell/AppMessage.h"

#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/DialogDewPoint.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PaletteDefinition.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A 10 by 10 frame built in memory: element i holds 10.0 + i, so the values run from 10.0 to
// 109.0. The base class is asked first, and its refusal is passed on as 0 before anything is
// filled in.
class SmallImage : public TestImage
{
public:
    SmallImage() : TestImage("small.irb") {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_width = 10;
        thermo->m_height = 10;
        // The buffer comes from the thermo's own allocator. The default one is set only if none is
        // there, so an allocator the caller has already chosen is respected.
        if (!thermo->m_allocator)
            thermo->m_allocator = &CThermo::DefaultAllocator();
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(100);
        if (!thermo->m_temperatures)
            return 0;
        for (int i = 0; i < 100; ++i)
            thermo->m_temperatures[i] = 10.0 + i;
        thermo->m_emissivity = 0.95;
        thermo->m_ambient = 293.15;
        return 1;
    }
};

// A document with one frame appended and selected, so the tests start with an image on show. The
// expectations in the constructor are non-fatal: a failure is reported, but the test body still
// runs.
class SentryDoc : public ThermoDoc
{
public:
    SentryDoc()
    {
        EXPECT_TRUE(GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new SmallImage()), 1));
        EXPECT_EQ(1, SelectFrame(0));
    }
    void UpdateViews(int) override {}
};

// A filter that uses the values of the object {type, index}.
class DependentFilter : public AnaFilter
{
public:
    DependentFilter(int type, int index) : AnaFilter(nullptr), m_id(MakeObjectMeasurementId(AnaObjectId{type, index}))
    {
    }
    CString GetName() const override { return "Dependent"; }
    bool RefersToObject(int mode, const ObjectMeasurementKey* id) const override
    {
        // Mode 1 says yes whatever the key is, while mode 0 needs a key with the same kind and
        // index. A filter made for point 2 thus answers yes to the key of point 2, no to that of
        // point 1, and no to a null key.
        return mode == 1 || (mode == 0 && id && id->kind == m_id.kind && id->index == m_id.index);
    }

private:
    ObjectMeasurementKey m_id;
};

class SpotInfo : public AnaObjectClassInfo
{
public:
    CString GetName() const override { return "test_spot"; }
    int GetType() const override { return e_Point; }
    AnaObjectFamilyFilter GetFamilyFilter() const override { return nullptr; }
    AnaObject* Create(AnaObjectOwner*, int) const override { return nullptr; }
};
// Each Spot hands the address of this object to its base class, so it has static lifetime and
// outlives the spots.
const SpotInfo g_spotInfo;

class Spot : public AnaObject
{
public:
    explicit Spot(const CPoint& p) : AnaObject(&g_spotInfo, nullptr, -1)
    {
        // Both corners are the same point, so the rectangle has zero width and height.
        SetRect(CRect(p, p));
        // The chain is a member and already constructed when this body runs, so its address can be
        // handed over here. It lives only as long as the spot itself.
        SetFilterList(&m_chain);
    }
    AnaFilterList m_chain;
};

// Adds the object and announces it as the program's callers do (26).
void Add(ThermoDoc& doc, AnaObject* object)
{
    // The object goes into the list before the message is sent, so that receivers of the message
    // can already find it there.
    doc.GetAnalysisObjects()->AddObject(object);
    doc.SendAppMessage(AppMsg::ObjectAdded, 0, object);
}

// Collects the objects named by the document's own ObjectChanged messages with param 3. Null data
// is recorded too, as a null entry, which is how a whole-image refresh shows up.
class Recorder : public AppMessageSubscriber
{
public:
    explicit Recorder(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // The cast picks the sender base of the document, the same kind of pointer that source
        // holds, so the two addresses are comparable.
        if (m.source == static_cast<AppMessageSender*>(&m_doc) && m.code == AppMsg::ObjectChanged && m.param == 3)
            changed.push_back(static_cast<AnaObject*>(m.data));
    }
    std::vector<AnaObject*> changed;

private:
    ThermoDoc& m_doc;
};

// Returns a running total, not the changes since the last call, so tests note a starting value and
// compare against it. Only the first call swaps the front end; later calls find the counting one
// in place and keep its total.
int RangeChanges(ThermoDoc& doc)
{
    // The document's own front end is replaced by one that counts.
    auto* counting = dynamic_cast<PalScaleFrontEndSingleThermo*>(doc.GetPalScaleFrontEnd());
    if (!counting)
    {
        counting = new PalScaleFrontEndSingleThermo();
        doc.SetPalScaleFrontEnd(counting);
    }
    return counting->GetRangeSourceChanges();
}
} // namespace

TEST(ThermoDocWatch, DependentFiltersFollowTheirObjectButWaitForAReadingToEnd)
{
    SentryDoc doc;
    auto* source = new Spot(CPoint(1, 1));
    Add(doc, source); // index 0
    auto* user = new Spot(CPoint(5, 5));
    // Point 2 does not exist yet; it comes with the third spot added. Until then the filter names
    // an object that is absent.
    user->m_chain.Add(new DependentFilter(e_Point, 2));
    Add(doc, user); // index 1
    // Created after the first two spots, so their announcements are not in the record.
    Recorder rec(doc);

    // The third spot is the one the filter uses: the user is recomputed.
    Add(doc, new Spot(CPoint(7, 7)));
    EXPECT_EQ(std::vector<AnaObject*>{user}, rec.changed);

    // While a collection is read nothing is recomputed; its end recomputes every dependent filter
    // once.
    rec.changed.clear();
    // A separate sender plays the collection, and its messages are handed straight to the watch.
    AppMessageSender collection;
    doc.GetWatch()->OnAppMessage(AppMessage{AppMsg::CollectionReadBegin, 0, nullptr, &collection});
    Add(doc, new Spot(CPoint(8, 8)));
    // Removes the very object the filter names, a change that must also wait for the end of the
    // reading.
    doc.GetAnalysisObjects()->RemoveObject(doc.GetAnalysisObjects()->FindObjectByTypeIndex(e_Point, 2));
    EXPECT_TRUE(rec.changed.empty());
    doc.GetWatch()->OnAppMessage(AppMessage{AppMsg::CollectionRead, 0, nullptr, &collection});
    // One entry, although an object was added and another removed in between.
    EXPECT_EQ(std::vector<AnaObject*>{user}, rec.changed);

    // An image filter that uses an object refreshes the whole image, with no object as data.
    rec.changed.clear();
    doc.GetFilterList()->Add(new DependentFilter(e_Point, 0));
    // Param 0 is not what the recorder collects, so the null entry expected next comes from the
    // reaction to this message, not from the message itself.
    doc.SendAppMessage(AppMsg::ObjectChanged, 0, source);
    EXPECT_EQ(std::vector<AnaObject*>{nullptr}, rec.changed);
    EXPECT_EQ(1, doc.GetLastRefreshedArea().wholeImage);
}

TEST(ThermoDocScaleSentry, TheAutomaticRangeFollowsObjectsCorrectionsAndTheComposite)
{
    SentryDoc doc;
    const int start = RangeChanges(doc);
    auto* spot = new Spot(CPoint(2, 2));
    Add(doc, spot);
    EXPECT_EQ(start + 1, RangeChanges(doc)) << "a spot was added";
    doc.SendAppMessage(AppMsg::ObjectChanged, 4, spot);
    EXPECT_EQ(start + 1, RangeChanges(doc)) << "param 4 is no range change";
    doc.SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);
    EXPECT_EQ(start + 2, RangeChanges(doc));

    // A removed spot counts only after the next area refresh.
    doc.GetAnalysisObjects()->RemoveObject(spot);
    EXPECT_EQ(start + 2, RangeChanges(doc));
    EXPECT_EQ(1, doc.GetScaleSentry()->IsPending());
    // Refreshing a small rectangle is enough to settle the removal: the count goes from start + 2
    // to start + 3 and the pending flag falls back to 0.
    doc.RefreshArea(DirtyArea{0, CRect(0, 0, 2, 2)}, {});
    EXPECT_EQ(start + 3, RangeChanges(doc));
    EXPECT_EQ(0, doc.GetScaleSentry()->IsPending());

    doc.SetSelectedImageIndex(1);
    EXPECT_EQ(start + 4, RangeChanges(doc));

    // Messages of other senders do not count.
    AppMessageSender other;
    other.SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
    EXPECT_EQ(start + 4, RangeChanges(doc));
}

namespace
{
// The answer is a global because RunDialog receives only the dialog logic and the window, with no
// parameter to carry it.
int g_dialogAnswer = CDialogDewPointLogic::kResultOK;
int RunDialog(CDialogDewPointLogic&, CWnd*)
{
    return g_dialogAnswer;
}
} // namespace

TEST(CDewPointSentry, TheIsolineFollowsTheDewPointParameter)
{
    SentryDoc doc;
    CCorrectParameterSet* set = doc.GetCorrectParameterSet();
    ASSERT_NE(nullptr, set);
    CDewPointSentry sentry(&doc, set);
    CPropDewPoint* dewPoint = sentry.GetDewPoint();
    ASSERT_NE(nullptr, dewPoint);
    KaloPaletteDefinition& definition = doc.GetPalScale()->GetDefinition();

    dewPoint->SetValue(1, 12.0, nullptr);
    dewPoint->SetShowIsoline(1, nullptr);
    IsothermRecord isotherm = definition.GetIsotherm(e_IsothermDewPoint);
    EXPECT_EQ(1, isotherm.m_enabled);
    EXPECT_EQ(0, isotherm.m_isPosition);
    // Compared with what the property reports rather than with 12.0, so the check does not depend
    // on how SetValue treats its input.
    EXPECT_NEAR(dewPoint->GetValue(), isotherm.m_value, 1e-9);

    // Off with the value unchanged: the isotherm goes.
    dewPoint->SetShowIsoline(0, nullptr);
    EXPECT_EQ(0, definition.GetIsotherm(e_IsothermDewPoint).m_enabled);

    // A confirmed edit applies the set to the whole image, with undo, and marks the document.
    const PFN_RUN_DEW_POINT_DIALOG previous = SetDewPointDialogRunner(&RunDialog);
    // Cancel is tried first, while the document is still unmodified; after a confirmed edit the
    // flag would be set already and prove nothing.
    g_dialogAnswer = CDialogDewPointLogic::kResultCancel;
    EXPECT_EQ(0, sentry.EditDewPoint(nullptr));
    EXPECT_FALSE(doc.IsModified());
    g_dialogAnswer = CDialogDewPointLogic::kResultOK;
    EXPECT_EQ(1, sentry.EditDewPoint(nullptr));
    EXPECT_TRUE(doc.IsModified());
    // One undo step in total, so the cancelled edit left none behind.
    EXPECT_EQ(1, doc.GetUndoHistory()->GetUndoCount());
    SetDewPointDialogRunner(previous);

    CDewPointSentry none(&doc, nullptr);
    EXPECT_EQ(0, none.EditDewPoint(nullptr));
}

TEST(TemperatureScaleSentry, ThePaneShowsTheDocumentOrANeutralScale)
{
    // The pane is declared outside the block, so it outlives the sentry and the document. Inside,
    // the document is declared last and therefore goes first, while the sentry still exists.
    DialogTemperatureScale pane;
    {
        TemperatureScaleSentry sentry(&pane);
        PalScaleFrontEnd* neutral = pane.GetPalScaleFrontEnd();
        ASSERT_NE(nullptr, neutral);
        SentryDoc doc; // its first frame (24) binds the pane
        EXPECT_EQ(doc.GetPalScaleFrontEnd(), pane.GetPalScaleFrontEnd());
        doc.RestartImageSet(); // 25 with the set not empty
        EXPECT_NE(doc.GetPalScaleFrontEnd(), pane.GetPalScaleFrontEnd());
        EXPECT_NE(nullptr, pane.GetPalScaleFrontEnd());
        sentry.SetPreviewMode(1);
        EXPECT_NE(doc.GetPalScaleFrontEnd(), pane.GetPalScaleFrontEnd()) << "the preview starting binds nothing";
        sentry.SetPreviewMode(0);
        EXPECT_EQ(doc.GetPalScaleFrontEnd(), pane.GetPalScaleFrontEnd()) << "the last created document";
    }
    // Document and sentry are gone by now, so the pane lets go of its front end before it is
    // destroyed itself.
    pane.SetPalScaleFrontEnd(nullptr);
}
