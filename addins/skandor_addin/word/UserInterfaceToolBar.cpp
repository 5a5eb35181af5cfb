/*
 * Puts the add-in's buttons on a command bar from three static tables and routes clicks on them to
 * the command processor. Construction finds or adds the bar, compares the caption of a hidden
 * first button with the stamp of the running build and language, and refills the bar only when the
 * two differ. It then walks the controls and makes a sink for each tagged button; a click comes
 * back through the handler's group callbacks into Run, which looks the command up. The sinks must
 * be connected last, because a rebuild deletes the controls they would be attached to.
 */
#include "UserInterfaceToolBar.h"

#include "AddinResources.h"
#include "SkandorAddinApp.h"
#include "UserInterfaceCommands.h"
#include "UserInterfaceProccessor.h"
#include "WordCalls.h"

#include "afx/CommonControls.h"
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "gdi/GdiObject.h"
#include "officebridge/OfficeCommandBars.h"
#include "word/Word.h"

#include <cstdio>
#include <iterator>

namespace quarnet
{
namespace
{
using namespace word::dispid;

constexpr long kControlButton = 1, kControlPopup = 10;
constexpr long kBarPositionBottom = 3, kBarNoCustomize = 1, kButtonCaption = 2;
// Limits how deep ConnectSinks follows popups: with 4, popups found at depths 0 to 3 are entered,
// and one found at depth 4 is skipped.
constexpr int kMaxPopupDepth = 4;

// Positions 1 to 11 of the bar; the "Table" popup follows with the next three.
const ButtonData kSectionAndClipartButtons[] = {
    {0, 3, 0, "Section:Edit", "QV001210_Browse", "QV001211_Browse for Images"},
    {0, 1, 1, "Section:InsertSectionBreak", "R0029_New Section", nullptr},
    {0, 1, 2, "Section:Delete", "R0032_Delete Section", nullptr},
    {0, 1, 3, "Section:Duplicate", "R0033_Duplicate", nullptr},
    {0, 1, 4, "Section:Previous", "R0062_Previous Section", nullptr},
    {0, 1, 5, "Section:Next", "R0061_Next Section", nullptr},
    {1, 3, 6, "Clipart:Infrared", "R0023_Infrared", "R0043-1_Infrared Image"},
    {0, 1, 7, "Clipart:Visual", "R0024_Visual", "R0044-1_Visual Image"},
    {0, 1, 8, "Clipart:Profile", "R0026_Profile", "R0046-1_Profile Graph"},
    {0, 1, 9, "Clipart:Histogram", "R0027_Histogram", "R0047-1_Histogram Graph"},
    {0, 1, 10, "Clipart:All", "QV000187-1_All Pictures", "QV000187-1_All Pictures"},
};
// These buttons go into the popup's own collection of controls, not the bar's. Their picture
// numbers run on from 10, the last one of the table above, since all three tables share one image
// list.
const ButtonData kTableButtons[] = {
    {0, 3, 11, "Field:InsertImageInfoTable", "R0028_Image Info", nullptr},
    {0, 3, 12, "Field:InsertAnalysisInfoTable", "QV001213_Analysis Info", nullptr},
    {0, 3, 13, "Field:InsertNotationsTable", "QV001214_Notations", nullptr},
};
// Positions 13 to 21. The pictures of "SelectNotations" and "InsertSummaryTable" do not follow
// the button order.
const ButtonData kFieldAndSettingsButtons[] = {
    {0, 3, 14, "Field:InsertField", "R0034_Field", "QV001215_Insert Field"},
    {0, 3, 16, "Field:InsertSummaryTable", "R0035_Summary Table", "QV001216_Insert Summary Table"},
    {0, 1, 17, "Field:UpdateSummaryTable", "R0126-1_Update Summary Table", nullptr},
    {0, 1, 18, "Field:Edit", "R0124-1_Edit Report Element", nullptr},
    {0, 1, 19, "Field:Delete", "R0125-1_Delete Report Element", nullptr},
    {0, 1, 15, "Field:SelectNotations", "R0127_Link Notations", nullptr},
    {1, 3, 20, "Settings:Settings", "QV001217_Settings", nullptr},
    {0, 1, 21, "Settings:About", "QV001218_About", nullptr},
    {0, 1, 22, "Settings:HomePage", "QV001219_Home Page", nullptr},
};

// The bar of that name among the application's command bars, or null.
CComPtr<IDispatch> FindBar(IDispatch* application, const char* name)
{
    // Raises a COM error when the application is null or answers no collection, so a null return
    // means only that FindCommandBar reported no match.
    CComPtr<IDispatch> bars = wordcall::Object(application, AppCommandBars);
    CComPtr<IDispatch> bar;
    if (!Office::FindCommandBar(bars, name, &bar))
        return CComPtr<IDispatch>();
    return bar;
}
} // namespace

CRefcountPtr<CUserInterfaceToolBar> CUserInterfaceToolBar::Create(IDispatch* application,
                                                                  CUserInterfaceProccessor* processor)
{
    return CRefcountPtr<CUserInterfaceToolBar>(new CUserInterfaceToolBar(application, processor));
}

void CUserInterfaceToolBar::DeleteSkandorCommandBar(IDispatch* application)
{
    // Needs no bar object: WordConnect.cpp calls this on versions with a ribbon and when the user
    // unloads the add-in.
    if (CComPtr<IDispatch> bar = FindBar(application, kBarName))
        wordcall::Method(bar, CommandBarDelete);
}

namespace
{
// The build's fixed "hh:mm:ss": drawn from the buttons this build puts on the bar, so that a build
// whose buttons differ from the bar's rebuilds it even under the same version number.
CString BuildTimeText()
{
    // This is the 32-bit FNV-1a hash. Unsigned arithmetic wraps on overflow by definition, so the
    // same tables give the same result on each run.
    uint32_t hash = 2166136261u;
    auto add = [&hash](const char* text)
    {
        for (; text && *text; ++text)
            hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619u;
        // Closes each string with a byte that no table string contains, so that moving a character
        // from the end of a tag to the start of its caption changes the hash. A null tooltip adds
        // this byte alone.
        hash = (hash ^ 0xFFu) * 16777619u;
    };
    auto addAll = [&add, &hash](const ButtonData* buttons, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            add(buttons[i].tag);
            add(buttons[i].caption);
            add(buttons[i].tooltip);
            // Packs three fields into one number without overlap, as the tables keep style below 8
            // and beginGroup at 0 or 1. Picture 6 with style 3 and a group start gives 6 * 16 + 3
            // * 2 + 1 = 103.
            hash = (hash ^
                    static_cast<uint32_t>(buttons[i].imageIndex * 16 + buttons[i].style * 2 + buttons[i].beginGroup)) *
                   16777619u;
        }
    };
    addAll(kSectionAndClipartButtons, std::size(kSectionAndClipartButtons));
    addAll(kTableButtons, std::size(kTableButtons));
    addAll(kFieldAndSettingsButtons, std::size(kFieldAndSettingsButtons));
    char text[16];
    // Folds the hash into a possible time of day by keeping it modulo 86400: a hash of 3661 would
    // give "01:01:01". The eight characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", (hash / 3600u) % 24u, (hash / 60u) % 60u, hash % 60u);
    return CString(text);
}
} // namespace

CString CUserInterfaceToolBar::BuildStamp()
{
    CString language;
    // The popup's texts are translated when it is made, so the language has to be part of the
    // stamp. Without an active language the stamp ends in a dot and still compares equal on the
    // next run.
    if (CUiLanguage* active = CLanguageManager::Instance().GetActiveLanguage())
        language = active->GetName();
    return FormatAddinVersion(kSkandorAddinVersion) + "." + BuildTimeText() + "." + language;
}

CUserInterfaceToolBar::CUserInterfaceToolBar(IDispatch* application, CUserInterfaceProccessor* processor)
    : m_application(application), m_processor(processor)
{
    if (!m_application)
        _com_issue_error(E_POINTER);
    RegisterAddinResources();

    // The bar of an earlier version goes whenever it is there.
    if (CComPtr<IDispatch> earlier = FindBar(m_application, kEarlierBarName))
        wordcall::Method(earlier, CommandBarDelete);

    m_commandBar = FindBar(m_application, kBarName);
    if (!m_commandBar)
    {
        // Protection, position and visibility are set only on a bar made here. One found from an
        // earlier run keeps the place and visibility it has.
        CComPtr<IDispatch> bars = wordcall::Object(m_application, AppCommandBars);
        m_commandBar = wordcall::Object(bars, CommandBarsAdd,
                                        {wordcall::Arg(kBarName), wordcall::Arg(kBarPositionBottom),
                                         wordcall::Arg::Missing(), wordcall::Arg::Missing()});
        wordcall::Put(m_commandBar, CommandBarProtection, wordcall::Arg(kBarNoCustomize));
        wordcall::Put(m_commandBar, CommandBarVisible, wordcall::Arg(true));
    }

    const CString stamp = BuildStamp();
    // A bar without a stamp reads as empty text, which can't equal a built stamp because that
    // contains at least the dots. A newly added bar is therefore filled here too.
    if (ReadStamp() != stamp)
        RebuildControls(stamp);

    // The groups are registered before any sink exists, so that a click finds its callback. The
    // callbacks hold a plain pointer to this object, which is enough because the handler is its
    // member.
    m_handler.RegisterGroup("Section", [this](const CString& command) { OnSectionButton(command); });
    m_handler.RegisterGroup("Clipart", [this](const CString& command) { OnClipartButton(command); });
    m_handler.RegisterGroup("Field", [this](const CString& command) { OnFieldButton(command); });
    m_handler.RegisterGroup("Settings", [this](const CString& command) { OnSettingsButton(command); });

    // Runs whether or not the buttons were rebuilt: the controls outlast the process, but their
    // sinks don't.
    ConnectSinks(wordcall::Object(m_commandBar, CommandBarControls), 0);
}

CUserInterfaceToolBar::~CUserInterfaceToolBar()
{
    // m_handler is declared after m_sinks and would be destroyed before it. Clearing the sinks
    // here lets them go while the handler they point to still exists.
    m_sinks.clear(); // each disconnects from its button
}

CString CUserInterfaceToolBar::ReadStamp() const
{
    CComPtr<IDispatch> controls = wordcall::Object(m_commandBar, CommandBarControls);
    // An empty collection has no item 1 to ask for, since the items are counted from 1.
    if (wordcall::Long(controls, CommandBarControlsCount) <= 0)
        return CString();
    CComPtr<IDispatch> first = wordcall::Object(controls, CommandBarControlsItem, {wordcall::Arg(1L)});
    // Visibility is a boolean, which wordcall::Long turns into -1 or 0, so 0 means hidden.
    if (wordcall::Long(first, ControlType) != kControlButton || wordcall::Long(first, ControlVisible) != 0)
        return CString(); // a visible first control is a button like the others: no stamp
    return wordcall::Text(first, ControlCaption);
}

void CUserInterfaceToolBar::RebuildControls(const CString& stamp)
{
    // The old controls, stamp included, go first, or the new ones would be added beside them. The
    // new stamp is written as the last step: if anything raises an error on the way, the next
    // start finds no matching stamp and rebuilds again.
    CComPtr<IDispatch> controls = wordcall::Object(m_commandBar, CommandBarControls);
    Office::DeleteAllCommandBarControls(controls);

    CImageList images;
    // Each picture is a 16 by 16 slice of one wide bitmap, so picture 6 starts at pixel column 96.
    images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 0);
    CBitmap strip;
    strip.Attach(::LoadBitmap(RegisterAddinResources(), MAKEINTRESOURCE(kCommandBarBitmapId)));
    // Pixels of the given colour become transparent. If the bitmap can't be loaded, the list stays
    // empty and the buttons are added all the same.
    if (strip.GetSafeHandle())
        images.Add(&strip, RGB(255, 0, 255));

    Office::AddCommandBarButtons(controls, kSectionAndClipartButtons,
                                 static_cast<int>(std::size(kSectionAndClipartButtons)), &images);
    CComPtr<IDispatch> popup;
    // Assigning to the raw member takes the pointer without an AddRef; popup releases it at the
    // end of the function.
    popup.p = Office::AddCommandBarPopup(controls, true, TranslateText("QV001220", "Table"),
                                         TranslateText("QV001221", "Insert Table"));
    Office::AddCommandBarButtons(wordcall::Object(popup, ControlControls), kTableButtons,
                                 static_cast<int>(std::size(kTableButtons)), &images);
    Office::AddCommandBarButtons(controls, kFieldAndSettingsButtons,
                                 static_cast<int>(std::size(kFieldAndSettingsButtons)), &images);

    // The stamp: a hidden button before all others.
    CComPtr<IDispatch> stampButton =
        wordcall::Object(controls, CommandBarControlsAdd,
                         {wordcall::Arg(kControlButton), wordcall::Arg::Missing(), wordcall::Arg::Missing(),
                          wordcall::Arg(1L), wordcall::Arg::Missing()});
    wordcall::Put(stampButton, ControlVisible, wordcall::Arg(false));
    wordcall::Put(stampButton, ControlStyle, wordcall::Arg(kButtonCaption));
    // Until this caption is set, ReadStamp can't find the new stamp, so a bar left half built
    // counts as outdated.
    wordcall::Put(stampButton, ControlCaption, wordcall::Arg(stamp));
}

void CUserInterfaceToolBar::ConnectSinks(IDispatch* controls, int depth)
{
    // Walks depth first, so a popup's sinks land between those of its neighbours. For a freshly
    // built bar that is 11 sinks, then the popup's 3, then 9.
    const long count = wordcall::Long(controls, CommandBarControlsCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> control = wordcall::Object(controls, CommandBarControlsItem, {wordcall::Arg(i)});
        const long type = wordcall::Long(control, ControlType);
        if (type == kControlButton)
        {
            const CString tag = wordcall::Text(control, ControlTag);
            // The stamp button is given no tag, so it is passed over here and gets no sink.
            if (tag.IsEmpty())
                continue;
            CString group, command;
            SplitButtonTag(tag, group, command);
            m_sinks.push_back(std::make_unique<CButtonEventSink>(&m_handler, group, command, control));
        }
        else if (type == kControlPopup && depth < kMaxPopupDepth)
            ConnectSinks(wordcall::Object(control, ControlControls), depth + 1);
    }
}

void CUserInterfaceToolBar::Run(const CString& group, const CString& command)
{
    // A tag without a matching command, or a null processor, ends here without an error.
    const std::optional<UserInterfaceCommand> found = FindCommandBarCommand(group, command);
    if (found && m_processor)
        RunUserInterfaceCommand(*m_processor, *found);
}

void CUserInterfaceToolBar::OnSectionButton(const CString& command)
{
    Run("Section", command);
}

void CUserInterfaceToolBar::OnClipartButton(const CString& command)
{
    Run("Clipart", command);
}

void CUserInterfaceToolBar::OnFieldButton(const CString& command)
{
    Run("Field", command);
}

void CUserInterfaceToolBar::OnSettingsButton(const CString& command)
{
    Run("Settings", command);
}
} // namespace quarnet
