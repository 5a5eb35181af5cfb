// The commands of the thermogram view through the view's own command route: the remembered
// context-menu commands and the double-click, the enabling rules, the image and object context
// menus, constant averaging and the voice comment.
#include "korvalis/document/ThermoCommandTarget.h"

#include "afx/Clipboard.h"
#include "afx/CommonControls.h"
#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/Metafile.h"
#include "gdi/RecordingBackend.h"
#include "kalo/core/DialogKaloAlarmRange.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo_desk/DynamicEmissivityUI.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByTemperature.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/SoundRecordDialog.h"
#include "korvalis/shell/Wave.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/WaveDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// Tests the thermogram view's commands by sending them through the view and reading back the
// document, the menus, the undo history, files or the clipboard. The fixture joins application,
// object types and main frame; Run sends a command, Update asks for its enabled and checked state,
// and modal scripts answer dialogs, message boxes and menus in the order they were queued. Posted
// commands take effect only once the message queue is pumped. The sound recorder and the wave
// backend are replaced for the whole process, so the tests that swap them put them back.
constexpr ETPicFileType kThreeKindsTypeId = 9301;

// The linear test type, offering temperatures, object signals and digital counts.
class ThreeKindsType : public CKaloType
{
public:
    // Wraps the shared linear test type, so loading and all conversions give that type's values;
    // only the id, the name, the extensions and the kinds of pixel value differ.
    ThreeKindsType() : m_base(test::LinearType()) {}
    ETPicFileType GetId() const override { return kThreeKindsTypeId; }
    // Recognises no file, so the type comes into play only for images that are given its id
    // directly.
    ECameraId IsThermoPicture(CFile&, int) override { return kNoCamera; }
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override { return m_base.Load(thermo, file, flags); }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override
    {
        m_base.RawToTemperature(thermo, out, outStride, rect);
    }
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override
    {
        m_base.RawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
    }
    KaloConversion GetRawToSignal(const CThermo* t) override { return m_base.GetRawToSignal(t); }
    KaloConversion GetSignalToTemperature(const CThermo* t) override { return m_base.GetSignalToTemperature(t); }
    KaloConversion GetTemperatureToSignal(const CThermo* t) override { return m_base.GetTemperatureToSignal(t); }
    KaloConversion GetSignalToRaw(const CThermo* t) override { return m_base.GetSignalToRaw(t); }
    CString GetName() override { return "ThreeKinds"; }
    // Three bits, 1 + 2 + 4 = 7, for the three kinds of value offered. More than one kind is what
    // brings the "Pixel Value" popup into the image menu.
    int GetPixelValueType(const CThermo*) override { return 7; }
    // Either pointer may be null when the caller wants just one of the two answers.
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = "threekinds";
        if (defaultExtension)
            *defaultExtension = "threekinds";
    }

private:
    CKaloType& m_base;
};

// May be called repeatedly: start-up and every fixture do so, but the static flag lets
// RegisterObject run only the first time.
void RegisterThreeKindsType()
{
    // Has to come first, because constructing the type below fetches the linear test type.
    test::RegisterTestTypes();
    // Static because its address is handed to the registry and has to stay valid after this
    // function returns.
    static ThreeKindsType type;
    static const bool registered = (RegisterObject(&type), true);
    (void)registered;
}

// The library builds its list of types at the first type lookup of the process and never adds to
// it, so the type is registered during start-up, before any test looks.
const bool g_threeKindsRegistered = (RegisterThreeKindsType(), true);

// An analysis object that records the seed of its default command and the commands it runs.
class RecordingObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
    // Notes the value passed in and leaves it unchanged, so the caller's own seed comes back as
    // the object's default command.
    void GetDefaultCommand(UINT& command) const override { seed = command; }
    void ExecuteCommand(UINT command) override { executed.push_back(command); }
    // Mutable because it is written from a const method.
    mutable UINT seed = 0;
    std::vector<UINT> executed;
};

// All five create the same RecordingObject and differ in kind, so differences in menus and
// enabling between them come from the kind and not from the class.
struct ObjectTypes
{
    AnaObjectClassInfoImpl<RecordingObject> spot{"point_test", e_Point, nullptr};
    AnaObjectClassInfoImpl<RecordingObject> line{"line_test", e_ProfLine, nullptr};
    AnaObjectClassInfoImpl<RecordingObject> area{"area_test", e_HistEllipse, nullptr};
    AnaObjectClassInfoImpl<RecordingObject> ruler{"ruler_test", e_Ruler, nullptr};
    AnaObjectClassInfoImpl<RecordingObject> label{"label_test", e_Label, nullptr};
};

class CommandTestApp : public KorvalisApp
{
};

// The object classes outlive the window, which deletes its objects when it closes.
struct CommandObjectTypes
{
    ObjectTypes types;
};

// The order of the bases matters: they are built from left to right and destroyed in reverse, so
// the window closes while the object types and the application still exist.
struct CommandFixture : test::ViewTestApp<CommandTestApp>, CommandObjectTypes, test::ViewMainFrame
{
    CommandFixture() : test::ViewMainFrame(app, {true, false}) { RegisterThreeKindsType(); }
    ThermoCommandTarget& Target() { return view->GetCommandTarget(); }
    void Show(ETPicFileType type = test::kLinearTypeId)
    {
        doc->ShowLiveImage(GradientImage::Make(32, 24, type), 1);
        afx::PumpPending();
    }
    // The cast holds only for the infos in ObjectTypes, which create RecordingObjects. With active
    // set to false the current active object stays as it is.
    RecordingObject* Add(const AnaObjectClassInfo& info, bool active = true)
    {
        auto* object = static_cast<RecordingObject*>(info.Create(doc->GetAnaObjectOwner(), -1));
        doc->GetAnalysisObjects()->AddObject(object);
        if (active)
            doc->GetAnalysisObjects()->SetActiveObject(object);
        return object;
    }
    // Returns whether the command was handled, not whether it succeeded; a dialog it opens
    // directly is over by the time this returns.
    bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) != FALSE; }
    struct State
    {
        bool enabled;
        int check;
    };
    State Update(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        // TRUE disables a command that has no handler, so "not enabled" can mean either greyed by
        // its rule or not handled at all.
        ui.DoUpdate(view, TRUE);
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }
};

// The items of the menu from position on: ids, "-" for separators, popups by their text with the
// checked item in brackets.
std::vector<std::string> Items(CMenu* menu, int from)
{
    // A start position at or past the end of the menu gives an empty list, which is how a menu
    // without added items shows up.
    std::vector<std::string> items;
    for (int i = from; i < static_cast<int>(menu->GetMenuItemCount()); ++i)
    {
        const UINT id = menu->GetMenuItemID(i);
        // A separator reports id 0 and a popup reports -1; other values are taken as command ids.
        if (id == 0)
            items.push_back("-");
        else if (id == static_cast<UINT>(-1))
        {
            CString text;
            menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            std::string item = text.GetString();
            CMenu* sub = menu->GetSubMenu(i);
            for (int k = 0; sub && k < static_cast<int>(sub->GetMenuItemCount()); ++k)
            {
                const UINT subId = sub->GetMenuItemID(k);
                // Each checked item adds its id, so "Averaging" with 33009 checked becomes
                // "Averaging[33009]"; with nothing checked the text stays bare.
                if (sub->GetMenuState(subId, MF_BYCOMMAND) & MF_CHECKED)
                    item += "[" + std::to_string(subId) + "]";
            }
            items.push_back(item);
        }
        else
            items.push_back(std::to_string(id));
    }
    return items;
}

// Looks at the top level only and returns -1 when the id is absent. ContextMenu adds one to the
// result, so a missing anchor becomes 0 and fails its check.
int PositionOf(CMenu* menu, UINT id)
{
    for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()); ++i)
        if (menu->GetMenuItemID(i) == id)
            return i;
    return -1;
}

// The context menu the select tool shows: popup 0 for the image, 16 for an object, with the
// view's items added after the anchor.
std::vector<std::string> ContextMenu(ThermoDoc* doc, AnaObject* object)
{
    // Loaded afresh on every call, so items added for an earlier menu cannot show up in this one.
    CMenu resource;
    EXPECT_TRUE(resource.LoadMenu(kContextMenuId));
    CMenu* popup = resource.GetSubMenu(object ? 16 : 0);
    const UINT anchor = object ? ID_THERMO_UNGROUP : ID_THERMO_HIDE_SHOW_OBJECTS;
    const int from = PositionOf(popup, anchor) + 1;
    EXPECT_GT(from, 0);
    ThermoCommandTarget::AddContextMenuCommands(doc, popup, &resource, anchor, object);
    return Items(popup, from);
}
} // namespace

TEST(ThermoCommands, RememberedMenuCommandsStartAtCompensationAndFollowTheChoices)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    ThermoCommandTarget& target = f.Target();
    // A fresh profile: the image menu's default and the seed of an object's default are 33006.
    EXPECT_EQ(33006u, target.GetLastImageMenuCommand());
    EXPECT_EQ(33006u, target.GetLastObjectMenuCommand());
    EXPECT_EQ(33006u, target.GetDefaultCommand(nullptr));
    // Added without being made active, so that the first command below still acts on the image.
    RecordingObject* spot = f.Add(f.types.spot, false);
    EXPECT_EQ(33006u, target.GetDefaultCommand(spot));
    EXPECT_EQ(33006u, spot->seed);

    test::ModalScript script;
    // One cancel for each of the three commands. The commands are remembered even though their
    // dialogs are cancelled.
    script.Dialog(IDCANCEL).Dialog(IDCANCEL).Dialog(IDCANCEL);
    // Range of Interest from the image menu (its dialog, cancelled) sets both.
    ASSERT_TRUE(f.Run(ID_THERMO_RANGE_OF_INTEREST));
    EXPECT_EQ(33269u, target.GetLastImageMenuCommand());
    EXPECT_EQ(33269u, target.GetLastObjectMenuCommand());
    // Alarm Range only the object's; Reference Temperature only the image's.
    f.doc->GetAnalysisObjects()->SetActiveObject(spot);
    ASSERT_TRUE(f.Run(ID_THERMO_ALARM_RANGE));
    EXPECT_EQ(33269u, target.GetLastImageMenuCommand());
    EXPECT_EQ(33011u, target.GetLastObjectMenuCommand());
    f.doc->GetAnalysisObjects()->SetActiveObject(nullptr);
    ASSERT_TRUE(f.Run(ID_THERMO_REFERENCE_TEMPERATURE));
    EXPECT_EQ(33280u, target.GetLastImageMenuCommand());
    EXPECT_EQ(33011u, target.GetLastObjectMenuCommand());
    // Each of the three shows its dialog.
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ(193u, script.Requests()[0].templateId);
    EXPECT_EQ(static_cast<UINT>(CDialogKaloAlarmRange::IDD), script.Requests()[1].templateId);
    EXPECT_EQ(393u, script.Requests()[2].templateId);
}

TEST(ThermoCommands, RememberedMenuCommandsSurviveInTheProfile)
{
    test::ScopedQuarnetRoot root;
    CWinApp app("ThermoCommandsProfile");
    {
        // The first target ends with this block, so the second one can only know the two ids from
        // the profile. Different ids are used for image and object to show that the two entries
        // are kept apart.
        ThermoCommandTarget target(nullptr);
        EXPECT_EQ(33006u, target.GetLastImageMenuCommand());
        target.SetLastImageMenuCommand(33488);
        target.SetLastObjectMenuCommand(33011);
    }
    ThermoCommandTarget again(nullptr);
    EXPECT_EQ(33488u, again.GetLastImageMenuCommand());
    EXPECT_EQ(33011u, again.GetLastObjectMenuCommand());
}

TEST(ThermoCommands, DoubleClickRunsTheRememberedCommandAndIgnoresUnknownOnes)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    {
        // The fresh default opens the correction parameters dialog.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        ::SendMessage(f.view->GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        // The double-click posts the command instead of running it, so the dialog appears only
        // while the queue is pumped.
        CommandFixture::Pump();
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(195u, script.Requests()[0].templateId);
    }
    {
        // A remembered id that nothing handles (a profile from another version) does nothing.
        test::ModalScript script;
        f.Target().SetLastImageMenuCommand(54321);
        // Cleared after the id is set, so that a modified flag seen below could only come from the
        // posted command.
        f.doc->SetModifiedFlag(FALSE);
        // True means that the command was posted; that nothing handles it turns out only when the
        // queue is pumped.
        ASSERT_TRUE(f.Target().PostDefaultCommand(nullptr));
        CommandFixture::Pump();
        EXPECT_TRUE(script.Requests().empty());
        EXPECT_FALSE(f.doc->IsModified());
    }
}

TEST(ThermoCommands, EnablingRules)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    RegisterThreeKindsType();
    std::vector<CRefcountPtr<CPreloadImage>> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(GradientImage::Make(16, 12));
    ASSERT_TRUE(f.doc->GetImageSequence()->AppendFrames(frames, 1));

    // Frames count from 0, so index 2 is the last of the three.
    ASSERT_EQ(1, f.doc->SelectFrame(2));
    EXPECT_FALSE(f.Update(ID_THERMO_NEXT_FRAME).enabled) << "the last frame";
    EXPECT_TRUE(f.Update(ID_THERMO_PREVIOUS_FRAME).enabled);
    ASSERT_EQ(1, f.doc->SelectFrame(0));
    EXPECT_TRUE(f.Update(ID_THERMO_NEXT_FRAME).enabled);
    EXPECT_FALSE(f.Update(ID_THERMO_PREVIOUS_FRAME).enabled) << "the first frame";
    EXPECT_TRUE(f.Update(ID_THERMO_AGGREGATE).enabled);
    // The MATLAB export library of this system is unavailable: always greyed.
    EXPECT_FALSE(f.Update(ID_THERMO_EXPORT_MATLAB).enabled);
    EXPECT_TRUE(f.Update(ID_THERMO_EXPORT_PNG).enabled);

    // The middle frame has neighbours on both sides, so only the live mode can disable the two
    // frame commands here.
    ASSERT_EQ(1, f.doc->SelectFrame(1));
    f.app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    EXPECT_FALSE(f.Update(ID_THERMO_NEXT_FRAME).enabled) << "live";
    EXPECT_FALSE(f.Update(ID_THERMO_PREVIOUS_FRAME).enabled) << "live";
    EXPECT_FALSE(f.Update(ID_THERMO_AGGREGATE).enabled);
    EXPECT_FALSE(f.Update(ID_THERMO_EXPORT_MATLAB).enabled);
    f.app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 0);
    EXPECT_TRUE(f.Update(ID_THERMO_NEXT_FRAME).enabled) << "held";
    // Back to analysis mode before the object rules, which are tested apart from the realtime
    // ones.
    f.app.GetApplicationMode().SetMode(CApplicationMode::Analysis, 1);

    // Object-dependent commands, by the kind of the active object.
    struct Row
    {
        const AnaObjectClassInfo* type; // null: no active object
        bool alarm, roi, compensate;
    };
    // With no active object the commands refer to the image, which has no alarm range here. A spot
    // allows no range of interest, a label allows only the alarm range, and a ruler allows none of
    // the three.
    const Row rows[] = {
        {nullptr, false, true, true},         {&f.types.spot, true, false, true},    {&f.types.area, true, true, true},
        {&f.types.label, true, false, false}, {&f.types.ruler, false, false, false},
    };
    for (const Row& row : rows)
    {
        // Earlier objects stay in the document; only the active one counts for the rules.
        f.doc->GetAnalysisObjects()->SetActiveObject(row.type ? f.Add(*row.type) : nullptr);
        const std::string kind = row.type ? row.type->GetName().GetString() : "none";
        EXPECT_EQ(row.alarm, f.Update(ID_THERMO_ALARM_RANGE).enabled) << kind;
        EXPECT_EQ(row.roi, f.Update(ID_THERMO_RANGE_OF_INTEREST).enabled) << kind;
        EXPECT_EQ(row.compensate, f.Update(ID_THERMO_COMPENSATE).enabled) << kind;
    }
}

TEST(ThermoCommands, ContextMenusReceiveTheImageAndObjectItems)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show(kThreeKindsTypeId);
    const std::vector<std::string> image = ContextMenu(f.doc, nullptr);
    // An image without an averaging filter shows the 1x1 entry, 33008, as checked. The last two
    // ids are Range of Interest and Reference Temperature.
    const std::vector<std::string> expectedImage = {"-",     "33006", "33007", "Averaging[33008]",
                                                    "33005", "33004", "-",     "Pixel Value[1032]",
                                                    "-",     "33488", "33269", "33280"};
    EXPECT_EQ(expectedImage, image);

    // Constant averaging of the image shows in the popup, and an object's chain in the object's.
    ASSERT_TRUE(SetConstAveragingRate(*f.doc->GetFilterList(), 3));
    // Entry 3 is the averaging popup; a rate of 3 moves the mark from 33008 to 33009.
    EXPECT_EQ("Averaging[33009]", ContextMenu(f.doc, nullptr)[3]);

    RecordingObject* spot = f.Add(f.types.spot);
    // A chain on the stack that is lent to the spot, which must let go of it before this test
    // returns.
    AnaFilterList spotChain;
    spot->SetFilterList(&spotChain);
    ASSERT_TRUE(SetConstAveragingRate(spotChain, 5));
    // The mark follows the spot's rate of 5 (33010), not the image's 3. There is no 33269, in line
    // with the rule that a spot has no range of interest.
    const std::vector<std::string> spotMenu = {"-", "33006", "33007", "Averaging[33010]", "33005", "-", "33011"};
    EXPECT_EQ(spotMenu, ContextMenu(f.doc, spot));
    RecordingObject* area = f.Add(f.types.area);
    // The area has no averaging of its own, so 1x1 is marked although the image averages at rate
    // 3.
    const std::vector<std::string> areaMenu = {"-",     "33006", "33007", "Averaging[33008]",
                                               "33005", "-",     "33011", "33269"};
    EXPECT_EQ(areaMenu, ContextMenu(f.doc, area));
    const std::vector<std::string> labelMenu = {"-", "33011"};
    EXPECT_EQ(labelMenu, ContextMenu(f.doc, f.Add(f.types.label)));
    // A ruler gets nothing at all, not even the leading separator.
    EXPECT_TRUE(ContextMenu(f.doc, f.Add(f.types.ruler)).empty());

    // Choosing a kind from the popup makes it the document's choice, checked from then on.
    ASSERT_TRUE(f.Run(ID_THERMO_PIXEL_DIGITAL_COUNTS));
    // The kind is chosen for the document as a whole: a ruler is the active object while this
    // command runs.
    EXPECT_EQ(4, f.doc->GetSelectedImageIndex());
    EXPECT_EQ(1, f.Update(ID_THERMO_PIXEL_DIGITAL_COUNTS).check);
    EXPECT_EQ(0, f.Update(ID_THERMO_PIXEL_TEMPERATURE).check);
    f.doc->GetAnalysisObjects()->SetActiveObject(nullptr);
    // Entry 7 is the pixel value popup, whose mark has moved from 1032 to 1034.
    EXPECT_EQ("Pixel Value[1034]", ContextMenu(f.doc, nullptr)[7]);

    // One pixel kind only: no "Pixel Value" popup.
    f.Show(test::kLinearTypeId);
    // The popup goes together with its separator, leaving 10 entries instead of 12. Averaging is
    // still marked 33009, because the image's chain outlives the change of image.
    const std::vector<std::string> plain = {"-",     "33006", "33007", "Averaging[33009]", "33005", "33004", "-",
                                            "33488", "33269", "33280"};
    EXPECT_EQ(plain, ContextMenu(f.doc, nullptr));
    // The chain was declared after the fixture and so is destroyed before it; without this the
    // spot would still point at it when the window closes.
    spot->SetFilterList(nullptr);
}

TEST(ThermoCommands, ConstantAveragingFollowsTheCommands)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    AnaFilterList& chain = *f.doc->GetFilterList();
    EXPECT_EQ(1, f.Update(ID_THERMO_AVERAGING_1).check) << "no averaging counts as 1x1";
    ASSERT_TRUE(f.Run(ID_THERMO_AVERAGING_5));
    // The rate is read from the chain itself, so the check marks below are compared with what the
    // filter really holds.
    EXPECT_EQ(5, GetConstAveragingRate(chain));
    EXPECT_EQ(1, f.Update(ID_THERMO_AVERAGING_5).check);
    EXPECT_EQ(0, f.Update(ID_THERMO_AVERAGING_1).check);
    EXPECT_TRUE(f.doc->IsModified());
    ASSERT_TRUE(f.Run(ID_THERMO_AVERAGING_1));
    EXPECT_EQ(nullptr, chain.FindByType(CFilterAverageConst::kTypeId)) << "1x1 removes the filter";

    // Every spot has its own chain, so it can take it.
    f.Add(f.types.spot);
    EXPECT_TRUE(f.Update(ID_THERMO_AVERAGING_3).enabled);
}

TEST(ThermoCommands, RecordSoundKeepsTheEarlierSoundWhenSavingFails)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    test::TempDir dir;
    // Stands in for the recording dialog: hands back one block of 64 zero bytes and answers OK, so
    // no sound device is needed.
    auto recorder = [](CWnd*, const CString&, std::unique_ptr<CWave>& recording)
    {
        recording = std::make_unique<CWave>();
        auto samples = std::make_unique<char[]>(64);
        recording->GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::move(samples), 64, 64));
        return static_cast<INT_PTR>(IDOK);
    };
    // Replaces the recorder for the whole process; the previous one is put back at the end.
    SoundRecordRunner previous = SetSoundRecordRunner(recorder);

    // Saved: the document points at the new file.
    const CString target = dir.File("voice.wav").c_str();
    // A sound path that differs from the image's own path is used as the target, so this decides
    // where the command writes.
    f.doc->SetSoundPath(target);
    ASSERT_TRUE(f.Run(ID_THERMO_RECORD_SOUND));
    EXPECT_TRUE(std::filesystem::exists(target.GetString()));
    EXPECT_EQ(target, f.doc->GetSoundPath());

    // Not saved (the folder does not exist): the earlier path stays and the failure is shown.
    const CString missing = dir.File("missing/voice.wav").c_str();
    f.doc->SetSoundPath(missing);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        // Still true although saving fails, since the command was handled; the failure shows in
        // the message box, which names the path.
        ASSERT_TRUE(f.Run(ID_THERMO_RECORD_SOUND));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find(missing));
    }
    EXPECT_EQ(missing, f.doc->GetSoundPath());
    EXPECT_FALSE(std::filesystem::exists(missing.GetString()));
    SetSoundRecordRunner(previous);
}

TEST(ThermoCommands, ARecordedVoiceCommentPlaysBackWhatWasRecorded)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    test::TempDir dir;
    const std::string played = dir.File("played.raw");
    // Writes what is played into a file, so playback can be compared byte by byte with the
    // recording.
    win::FileWaveBackend device(std::string(), played);
    win::SetWaveBackend(&device);
    // Two blocks of 16-bit stereo sound, as the recorder hands them over.
    std::vector<char> recorded;
    // The values wrap at 256: i = 36 gives 255 and i = 37 gives 262, stored as 6. No value repeats
    // within 96 bytes, so lost, doubled or swapped data would show.
    for (int i = 0; i < 96; ++i)
        recorded.push_back(static_cast<char>(i * 7 + 3));
    auto recorder = [](CWnd*, const CString&, std::unique_ptr<CWave>& recording)
    {
        recording = std::make_unique<CWave>();
        // Two channels of 16 bits make 4 bytes per sample frame, the block alignment given here.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 0, 4, 16, 0};
        EXPECT_TRUE(recording->SetFormat(format));
        for (int block = 0; block < 2; ++block)
        {
            auto samples = std::make_unique<char[]>(48);
            // The second block continues the pattern at index 48, so both blocks joined equal the
            // expected bytes.
            for (int i = 0; i < 48; ++i)
                samples[i] = static_cast<char>((block * 48 + i) * 7 + 3);
            // 48 bytes hold 24 values of 16 bits, hence the last argument.
            recording->GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::move(samples), 48, 24));
        }
        return static_cast<INT_PTR>(IDOK);
    };
    SoundRecordRunner previous = SetSoundRecordRunner(recorder);
    f.doc->SetSoundPath(dir.File("voice.wav").c_str());
    ASSERT_TRUE(f.Run(ID_THERMO_RECORD_SOUND));
    SetSoundRecordRunner(previous);

    EXPECT_TRUE(f.Update(ID_THERMO_PLAY_SOUND).enabled);
    ASSERT_TRUE(f.Run(ID_THERMO_PLAY_SOUND));
    // Lets the simulated device work through its queued sound; the output file is read only after
    // that.
    win::ProcessWaveDevices();
    std::ifstream in(played, std::ios::binary);
    const std::vector<char> heard((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(recorded, heard);

    // A damaged sound file is refused with its reason and nothing plays.
    const char damaged[] = {'R', 'I', 'F', 'F', '\xff', '\xff', 0, 0, 'W', 'A', 'V', 'E'};
    // The size field reads 65535 in little-endian order, but the whole file has 12 bytes. The
    // temporary stream closes at the end of this statement, so the file is complete before it is
    // played.
    std::ofstream(dir.File("voice.wav"), std::ios::binary | std::ios::trunc).write(damaged, sizeof damaged);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        ASSERT_TRUE(f.Run(ID_THERMO_PLAY_SOUND));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("damaged")) << script.Requests()[0].text.GetString();
    }
    // The backend is a local object, so it has to be taken out before it goes out of scope.
    win::SetWaveBackend(nullptr);
}

TEST(ThermoCommands, SoundGoesBesideTheImageUnlessTheImageIsTheSound)
{
    // No window is needed: the target path is worked out from the document alone.
    ThermoDoc doc;
    auto* image = new GradientImage(8, 8);
    image->m_source = "/data/hall/IR_0042.irsu";
    ASSERT_EQ(1, doc.ShowLiveImage(CRefcountPtr<CPreloadImage>(image), 1));
    ASSERT_EQ(CString("/data/hall/IR_0042.irsu"), doc.GetImagePath());
    // The image's folder and name are kept and only the extension changes.
    EXPECT_EQ(CString("/data/hall/IR_0042.wav"), ThermoCommandTarget::GetSoundTargetPath(&doc));
    // Differs from the image path in case only and still counts as the same file, so the sound
    // goes beside the image instead of over it.
    doc.SetSoundPath("/DATA/hall/ir_0042.IRSU");
    EXPECT_EQ(CString("/data/hall/IR_0042.wav"), ThermoCommandTarget::GetSoundTargetPath(&doc));
    // A sound path of its own is returned unchanged, even in another folder.
    doc.SetSoundPath("/data/hall/comments/one.wav");
    EXPECT_EQ(CString("/data/hall/comments/one.wav"), ThermoCommandTarget::GetSoundTargetPath(&doc));
}

TEST(ThermoCommands, TheViewsContextMenuRunsTheChosenCommand)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    test::ModalScript script;
    // Two answers in order: the menu picks Range of Interest, then the dialog that follows is
    // cancelled. The message below carries the position (-1, -1), the way Windows reports a menu
    // opened from the keyboard.
    script.PopupMenu(ID_THERMO_RANGE_OF_INTEREST).Dialog(IDCANCEL);
    ::SendMessage(f.view->GetSafeHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()),
                  MAKELPARAM(0xFFFF, 0xFFFF));
    CommandFixture::Pump();
    ASSERT_EQ(2u, script.Requests().size());
    std::vector<UINT> shown;
    // The first request is the menu and the second the dialog, so the ids shown come from request
    // 0.
    for (const auto& item : script.Requests()[0].menuItems)
        shown.push_back(item.id);
    // The image menu: the select tool's items down to Hide/Show Objects, then the view's.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(33306u, shown.front());
    EXPECT_EQ(33280u, shown.back());
    EXPECT_EQ(193u, script.Requests()[1].templateId);
    // A choice from the real menu is remembered just like a command sent directly.
    EXPECT_EQ(33269u, f.Target().GetLastImageMenuCommand());
}

TEST(ThermoCommands, HottestSpotTogglesBetweenNoSeekingAndOneHotSpot)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    AnalysisExtrema& extrema = *f.doc->GetAnalysisExtrema();
    // Taken as a starting value, so the check below asks for exactly one more step whatever the
    // history holds already.
    const int steps = f.doc->GetUndoHistory()->GetUndoCount();
    EXPECT_EQ(0, f.Update(ID_THERMO_HOTTEST_SPOT).check);
    ASSERT_TRUE(f.Run(ID_THERMO_HOTTEST_SPOT));
    EXPECT_TRUE(extrema.GetParameters().IsDefault());
    EXPECT_EQ(1, f.Update(ID_THERMO_HOTTEST_SPOT).check);
    EXPECT_EQ(steps + 1, f.doc->GetUndoHistory()->GetUndoCount()) << "undoable";
    EXPECT_TRUE(f.doc->IsModified());
    // The second run goes back to no seeking at all, so the command works as a toggle between just
    // these two settings.
    ASSERT_TRUE(f.Run(ID_THERMO_HOTTEST_SPOT));
    EXPECT_TRUE(extrema.GetParameters().IsEmpty());
    EXPECT_EQ(0, f.Update(ID_THERMO_HOTTEST_SPOT).check);

    // Any other seek setting (here per image, one image seeking cold spots) opens the hot and cold
    // spots dialog and keeps the setting.
    ExtremaParameters other;
    other.individualImages = 1;
    other.images = {ExtremaSeekParameters{0, 1, 2, 0, -1}};
    extrema.SetParameters(other);
    test::ModalScript script;
    script.Dialog(IDCANCEL);
    ASSERT_TRUE(f.Run(ID_THERMO_HOTTEST_SPOT));
    // Neither toggled nor overwritten: a setting that is neither empty nor the default is left to
    // the dialog, which is cancelled here.
    EXPECT_EQ(other, extrema.GetParameters());
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(405u, script.Requests()[0].templateId);
    EXPECT_EQ(33519u, f.Target().GetLastImageMenuCommand());
}

TEST(ThermoCommands, UndoAndRedoReplayTheHistoryAndAreEnabledByIt)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    EXPECT_FALSE(f.Update(ID_THERMO_UNDO).enabled);
    EXPECT_FALSE(f.Update(ID_THERMO_REDO).enabled);

    // Two spots; the first is deleted through the document, the other takes its number.
    AnalysisObjects& objects = *f.doc->GetAnalysisObjects();
    // Real spots instead of recording objects, because undo has to bring back the position as
    // well.
    auto* first = new AnaPointObj(f.doc->GetAnaObjectOwner(), -1, CPoint(3, 4));
    auto* second = new AnaPointObj(f.doc->GetAnaObjectOwner(), -1, CPoint(10, 5));
    objects.AddObject(first);
    objects.AddObject(second);
    // Read now, because the deletion below may leave the pointer invalid.
    const int spotType = first->GetType();
    f.doc->GetAnaObjectOwner()->DeleteObjects({first});
    ASSERT_EQ(1, objects.GetCount());
    // Numbers close up after a deletion: the second spot moves from 1 to 0.
    EXPECT_EQ(0, second->GetIndex());
    // Cleared so that the modified flag seen after the undo comes from the undo itself.
    f.doc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(f.Update(ID_THERMO_UNDO).enabled);
    EXPECT_FALSE(f.Update(ID_THERMO_REDO).enabled);

    // Undo through the view's command: the spot is back with its number and selected, the other
    // renumbered, the document modified.
    ::SendMessage(f.view->GetSafeHwnd(), WM_COMMAND, ID_THERMO_UNDO, 0);
    CommandFixture::Pump();
    ASSERT_EQ(2, objects.GetCount());
    // Looked up by type and number, since the old pointer must not be used again. The restored
    // spot takes back number 0.
    auto* restored = dynamic_cast<AnaPointObj*>(objects.FindObjectByTypeIndex(spotType, 0));
    ASSERT_NE(nullptr, restored);
    EXPECT_NE(static_cast<AnaObject*>(second), restored);
    EXPECT_EQ(CPoint(3, 4), restored->GetPosition());
    EXPECT_EQ(1, second->GetIndex());
    EXPECT_EQ(std::vector<AnaObject*>{restored}, objects.GetSelection());
    EXPECT_TRUE(f.doc->IsModified());
    // The deletion was the only step; adding the two spots directly to the collection recorded
    // none.
    EXPECT_FALSE(f.Update(ID_THERMO_UNDO).enabled);
    EXPECT_TRUE(f.Update(ID_THERMO_REDO).enabled);

    // Redo deletes it again.
    f.doc->SetModifiedFlag(FALSE);
    ::SendMessage(f.view->GetSafeHwnd(), WM_COMMAND, ID_THERMO_REDO, 0);
    CommandFixture::Pump();
    ASSERT_EQ(1, objects.GetCount());
    // Position (10, 5) identifies the survivor as the second spot, so redo removed the restored
    // one.
    EXPECT_EQ(CPoint(10, 5), static_cast<AnaPointObj*>(objects.GetAt(0))->GetPosition());
    EXPECT_EQ(0, objects.GetAt(0)->GetIndex());
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_TRUE(f.Update(ID_THERMO_UNDO).enabled);
    EXPECT_FALSE(f.Update(ID_THERMO_REDO).enabled);
}

TEST(ThermoCommands, ExportIsTheViewsOnlyWhileTheViewHasTheFocus)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    // Another window has the focus: the command goes on to that window's own export.
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, "AfxWnd", "other", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
    other.SetFocus();
    {
        test::ModalScript script;
        // False leaves the command unhandled here, so routing can go on to another target.
        EXPECT_FALSE(f.Run(ID_THERMO_EXPORT));
        EXPECT_TRUE(script.Requests().empty());
    }
    f.view->SetFocus();
    test::TempDir dir;
    {
        // The file dialog offers every format but video; a picture asks for placement and scale.
        test::ModalScript script;
        // The picture export asks twice: first for the file, then for placement and scale.
        script.FileDialog({CString(dir.File("a.png").c_str())}).Dialog(IDOK);
        EXPECT_TRUE(f.Run(ID_THERMO_EXPORT));
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_EQ(CreateExportFileFilter(223).filter, script.Requests()[0].filter);
        EXPECT_EQ(303u, script.Requests()[1].templateId);
        EXPECT_TRUE(std::filesystem::exists(dir.File("a.png")));
    }
    {
        // With a line active the frame offers its profile as a table, named after image and line.
        AnaObject* line = f.Add(f.types.line);
        // Focus is set again, because the export belongs to the view only while the view has it.
        f.view->SetFocus();
        test::ModalScript script;
        script.FileDialog({CString(dir.File("b.csv").c_str())});
        EXPECT_TRUE(f.Run(ID_THERMO_EXPORT));
        // A single request: unlike a picture, the table needs no placement dialog.
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CreateExportFileFilter(12).filter, script.Requests()[0].filter);
        EXPECT_NE(-1, script.Requests()[0].initialPath.Find(" " + GetObjectCaption(line, false)));
        std::ifstream in(dir.File("b.csv"));
        std::string first;
        std::getline(in, first);
        // Position 0 means that the header line begins with this column name.
        EXPECT_EQ(0u, first.find("Length")) << first;
    }
    other.DestroyWindow();
}

TEST(ThermoCommands, AnExportedPicturesScaleSaysItsUnit)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    f.view->SetFocus();
    test::TempDir dir;
    {
        // A metafile with the scale beside the image (the placement dialog's choices kept).
        test::ModalScript script;
        script.FileDialog({CString(dir.File("facade.emf").c_str())}).Dialog(IDOK);
        ASSERT_TRUE(f.Run(ID_THERMO_EXPORT));
    }
    HENHMETAFILE picture = GetEnhMetaFile(dir.File("facade.emf").c_str());
    ASSERT_NE(picture, nullptr);
    CDC played;
    // This device context keeps a list of drawing operations instead of pixels, so the texts in
    // the picture can be searched.
    played.Attach(gdi::CreateRecordingDC(2000, 2000, 96));
    const CRect all(0, 0, 2000, 2000);
    ASSERT_TRUE(PlayEnhMetaFile(played.GetSafeHdc(), picture, &all));
    DeleteEnhMetaFile(picture);
    // Taken from the live scale and not written out here, so the test holds for whichever unit is
    // set.
    const std::string unit = f.doc->GetPicture()->GetPalScale().GetHost().GetUnitText().GetString();
    // An empty unit would make the search below prove nothing.
    ASSERT_FALSE(unit.empty());
    std::vector<std::string> texts;
    for (const gdi::Primitive& p : gdi::RecordingOf(played.GetSafeHdc())->Primitives())
        if (p.kind == gdi::Primitive::Kind::Text)
            texts.push_back(p.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), unit), texts.end()) << "the unit " << unit << " among "
                                                                        << texts.size() << " texts";
}

TEST(ThermoCommands, ApplyAdaptiveEmissivityHandsTheChosenTableToTheImagesOrObjectsCorrection)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    // The two tables have different emissivities at both points, so a single value tells which one
    // was applied.
    ASSERT_TRUE(CDynamicEmissivityUI::SaveTables(
        {{"Steel", {{300, 0.3}, {600, 0.6}}}, {"Roof", {{280, 0.9}, {400, 0.5}}}}, nullptr));
    using T = CDialogDynamicEmissivityTables;
    // Returns the table-based correction of the object, or of the image for null. A missing chain,
    // a missing emissivity filter or a correction of another kind all give null.
    const auto adaptive = [&](AnaObject* object) -> CDynamicEAByTemperature*
    {
        AnaFilterList* list = object ? object->GetFilterList() : f.doc->GetFilterList();
        AnaFilterEmissivity* filter = list ? list->GetEmissivityFilterEx() : nullptr;
        return filter ? dynamic_cast<CDynamicEAByTemperature*>(filter->GetDynamicEA()) : nullptr;
    };
    // Chosen for the image: the second table, offered under the image's caption.
    const int steps = f.doc->GetUndoHistory()->GetUndoCount();
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          CListCtrl* list = static_cast<CListCtrl*>(open.GetDlgItem(T::IDC_TABLES));
                          ASSERT_NE(nullptr, list);
                          EXPECT_EQ(2, list->GetItemCount());
                          // Row 1 is the second table, "Roof".
                          list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                          // Sent to the dialog itself, so its own OK handling reads the selected
                          // row before it closes.
                          open.SendMessage(WM_COMMAND, IDOK, 0);
                      });
        ASSERT_TRUE(f.Run(ID_THERMO_ADAPTIVE_EMISSIVITY));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("Image")) << script.Requests()[0].text.GetString();
    }
    CDynamicEAByTemperature* applied = adaptive(nullptr);
    ASSERT_NE(nullptr, applied);
    ASSERT_NE(nullptr, applied->GetComponent());
    ASSERT_EQ(2u, applied->GetComponent()->GetPoints().size());
    // The second point of "Roof" has 0.5, where "Steel" would give 0.6.
    EXPECT_DOUBLE_EQ(0.5, applied->GetComponent()->GetPoints()[1].emissivity);
    EXPECT_EQ(steps + 1, f.doc->GetUndoHistory()->GetUndoCount()) << "undoable";

    // For an area: the first table goes to the area's own correction; the image keeps its own.
    RecordingObject* area = f.Add(f.types.area);
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          CListCtrl* list = static_cast<CListCtrl*>(open.GetDlgItem(T::IDC_TABLES));
                          list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                          open.SendMessage(WM_COMMAND, IDOK, 0);
                      });
        ASSERT_TRUE(f.Run(ID_THERMO_ADAPTIVE_EMISSIVITY));
    }
    CDynamicEAByTemperature* own = adaptive(area);
    ASSERT_NE(nullptr, own);
    // The first point of "Steel" has 0.3, where "Roof" would give 0.9.
    EXPECT_DOUBLE_EQ(0.3, own->GetComponent()->GetPoints()[0].emissivity);
    // The same pointer as before, so the image's correction was neither changed for another nor
    // rebuilt.
    EXPECT_EQ(applied, adaptive(nullptr));

    // Cancel changes nothing.
    f.doc->GetAnalysisObjects()->SetActiveObject(nullptr);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& open)
                  {
                      CListCtrl* list = static_cast<CListCtrl*>(open.GetDlgItem(T::IDC_TABLES));
                      // Row 1 is "Roof" again: the dialog opens on the image's table, not on the
                      // one last given to the area.
                      EXPECT_EQ(1, list->GetNextItem(-1, LVNI_SELECTED)) << "the image's present table is selected";
                  });
    ASSERT_TRUE(f.Run(ID_THERMO_ADAPTIVE_EMISSIVITY));
    EXPECT_EQ(applied, adaptive(nullptr));
}

TEST(ThermoCommands, CopyWithDetailsFollowsTheReportPictureFormat)
{
    CommandFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Show();
    // Returns whether a metafile and whether a bitmap is on the clipboard after the copy. The
    // clipboard is emptied first, so a format left by an earlier copy cannot count.
    const auto copied = [&](int format)
    {
        // Stored in the profile before the command runs, since the format is taken from there at
        // the time of copying.
        AfxGetApp()->WriteProfileInt("Report", "format", format);
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::CloseClipboard();
        f.Run(ID_THERMO_COPY_WITH_DETAILS);
        return std::make_pair(::IsClipboardFormatAvailable(CF_ENHMETAFILE) != FALSE,
                              ::IsClipboardFormatAvailable(CF_BITMAP) != FALSE);
    };
    // Each call checks both formats, so a copy that offered metafile and bitmap together would
    // fail as well.
    EXPECT_EQ(std::make_pair(true, false), copied(64)) << "printing quality: a metafile";
    EXPECT_EQ(std::make_pair(false, true), copied(1)) << "on-screen quality: a bitmap";
}
