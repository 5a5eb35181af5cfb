// The filters dialog driven as a user drives it: the Add and Insert menus of the filter classes
// (shown through the popup display and answered through the modal hook), Modify, Remove, the
// image's filters box, and how OK and Cancel end the changes.
#include "korvalis/document/DialogFilterList.h"

#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/DisplayMenu.h"
#include "basalt/WindowLayer.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterMedian.h"
#include "korvalis/filters/AnaFilterMorphology.h"
#include "korvalis/filters/FilterSizeDialogs.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "xtp_addons/XTPMenuDisplayImpl.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Adds nothing to its base but the inherited constructors, so that a class info can create objects
// of whatever type number a test asks for.
class PlainObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
};

// Makes analysis objects inside a document. It keeps the class infos the objects were created
// from, while the objects themselves are handed to the document.
struct Objects
{
    // One class info per type number, filled on first use and reused when the same type is added
    // again.
    std::map<int, std::unique_ptr<AnaObjectClassInfoImpl<PlainObject>>> infos;

    AnaObject* Add(ThermoDoc& doc, int type)
    {
        // Indexing the map inserts a null pointer for a new type, and the reference lets the next
        // lines fill that same slot.
        auto& info = infos[type];
        if (!info)
            info = std::make_unique<AnaObjectClassInfoImpl<PlainObject>>("filter_list_test", type, nullptr);
        // The object is created under the document's owner and then registered in its analysis
        // objects. Callers get a plain pointer for use in the test and must not delete it.
        AnaObject* object = info->Create(doc.GetAnaObjectOwner(), -1);
        doc.GetAnalysisObjects()->AddObject(object);
        return object;
    }
};

// Collects the targets of the change messages that the tests count. Other codes and other
// parameters are ignored, so the size of the list can be compared exactly.
class MessageLog : public AppMessageSubscriber
{
public:
    MessageLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::ObjectChanged && m.param == 2)
            targets.push_back(m.data);
    }
    // In order of arrival, one entry per message. A null entry stands for the image, otherwise it
    // is the object whose filters changed.
    std::vector<void*> targets;
};

// A menu as text: one entry per item, "-" for a separator, a popup with its items after " >".
std::vector<CString> Describe(CMenu& menu)
{
    std::vector<CString> entries;
    // Items are read by position because separators and popups have no command of their own to
    // look them up by. Popups are described one level deep: one captioned Averaging with two items
    // becomes "Averaging > 3x3 5x5".
    for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount()); ++i)
    {
        CString text;
        menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        // The popup test comes first; the ID is asked for only when the item has no submenu, and
        // there 0 marks a separator.
        if (CMenu* sub = menu.GetSubMenu(i))
        {
            text += " >";
            for (int j = 0; j < static_cast<int>(sub->GetMenuItemCount()); ++j)
            {
                CString item;
                sub->GetMenuString(static_cast<UINT>(j), item, MF_BYPOSITION);
                text += " " + item;
            }
        }
        else if (menu.GetMenuItemID(i) == 0)
            text = "-";
        entries.push_back(text);
    }
    return entries;
}

// The popup display the program installs, standing in for the toolkit's: it records what it is
// asked to show and lets the modal hook choose, whose answer reaches the owner as a command.
class RecordingDisplay : public IDisplayMenuFacade
{
public:
    // The previous display is read before the body replaces it. The destructor puts it back, so a
    // test leaves the register as it found it.
    RecordingDisplay() : m_previous(CDisplayMenuRegister::Instance().GetImplementation())
    {
        CDisplayMenuRegister::Instance().SetImplementation(this);
    }
    ~RecordingDisplay() override { CDisplayMenuRegister::Instance().SetImplementation(m_previous); }

    // Everything is recorded before the menu is tracked, because tracking returns only after the
    // menu has been answered. The exclusion rectangle is left unnamed and is not recorded.
    int TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT*) override
    {
        ++shown;
        entries = Describe(menu);
        // The parameters hide the members of the same name, hence the explicit this here and for
        // the owner.
        this->flags = flags;
        at = CPoint(x, y);
        this->owner = owner;
        // Runs while the menu and the dialog are both alive and after the position is stored, so a
        // hook may already read it.
        if (onShow)
            onShow(menu);
        return menu.TrackPopupMenu(flags, x, y, owner);
    }

    // Counts every showing, whereas the fields below describe just the latest one.
    int shown = 0;
    std::vector<CString> entries;
    UINT flags = 0;
    CPoint at;
    CWnd* owner = nullptr;
    std::function<void(CMenu&)> onShow;

private:
    IDisplayMenuFacade* m_previous;
};

// Members are built in this order and destroyed in reverse: the application exists before the
// document and outlives it, and the display leaves the register before the other members go.
struct Fixture
{
    CWinApp app{"filter-list"};
    ThermoDoc doc;
    Objects objects;
    MessageLog log;
    RecordingDisplay display;

    Fixture()
    {
        InstallBasaltIntoWindowLayer();
        RegisterContextMenuResource();
    }

    // Runs the dialog for the object (none: the image); act works on the open dialog, which then
    // ends with the answer unless act ended it.
    INT_PTR Run(AnaObject* object, INT_PTR answer, const std::function<void(CWnd&, ModalScript&)>& act)
    {
        // The handler is queued before DoModal, which blocks until the dialog ends. The same
        // script is passed on to act, so that it can queue answers for menus and dialogs opened
        // from within. Capturing by reference is sound because both outlive the modal loop.
        ModalScript script;
        script.Dialog(answer, [&](CWnd& dialog) { act(dialog, script); });
        CDialogFilterList dialog(&doc, object);
        return dialog.DoModal();
    }
};

QListWidget* ListOf(CWnd& dialog)
{
    // Gives null when the control's widget is not a list widget, which ClickRow checks before
    // using it.
    return qobject_cast<QListWidget*>(DialogItemWidget(dialog, CDialogFilterList::kList));
}

std::vector<CString> Rows(CWnd& dialog)
{
    // Reads the rows through the list box interface instead of the Qt widget, so the tests see the
    // texts as the dialog's own code would.
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(CDialogFilterList::kList));
    std::vector<CString> rows;
    for (int i = 0; i < list->GetCount(); ++i)
    {
        CString text;
        list->GetText(i, text);
        rows.push_back(text);
    }
    return rows;
}

int Selected(CWnd& dialog)
{
    // A row number counted from 0 among the listed filters. It differs from the index in the chain
    // when hidden filters come before it.
    return static_cast<CListBox*>(dialog.GetDlgItem(CDialogFilterList::kList))->GetCurSel();
}

void ClickRow(CWnd& dialog, int row)
{
    QListWidget* list = ListOf(dialog);
    ASSERT_NE(list, nullptr);
    // The click goes to the viewport, since that is the widget of an item view that receives mouse
    // events. The row must exist. Pending messages are then pumped so that the selection has taken
    // effect before the caller looks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    afx::PumpPending();
}

// Presses Add or Insert and chooses the command from the menu (0: closes it unchosen).
void ChooseFromMenu(CWnd& dialog, ModalScript& script, UINT button, UINT command)
{
    // The answer has to be queued before the click, because the button handler opens the menu
    // modally and would otherwise find no choice waiting.
    script.PopupMenu(command);
    ClickDialogItem(dialog, button);
    afx::PumpPending();
}

std::vector<int> Types(const AnaFilterList& chain)
{
    // Lists the whole chain in order, including the filters the dialog does not show, so results
    // can be compared with the visible rows.
    std::vector<int> types;
    for (const auto& filter : chain.GetFilters())
        types.push_back(filter->GetTypeId());
    return types;
}

// The entry of a known class as the class table gives it.
CString MenuCaption(int typeId)
{
    // Asks the class itself for its entry and keeps just the caption; the other outputs are
    // dummies the call requires. A type that is not in the table gives an empty string.
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        if (info->GetTypeId() == typeId)
        {
            CString key, caption;
            UINT_PTR command = 0;
            UINT flags = 0;
            info->GetMenuItem(nullptr, key, caption, command, flags);
            return caption;
        }
    return CString();
}

// The dialog with its menu open under the pressed button, as one picture.
bool SaveMenuGallery(CWnd& dialog, CMenu& menu, const CPoint& at, const char* name)
{
    QMenu shown;
    // Held in a std::function so that it can call itself for submenus. Unlike Describe it follows
    // popups to any depth.
    std::function<void(QMenu&, CMenu&)> fill = [&](QMenu& into, CMenu& from)
    {
        for (int i = 0; i < static_cast<int>(from.GetMenuItemCount()); ++i)
        {
            CString text;
            from.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            if (CMenu* sub = from.GetSubMenu(i))
                fill(*into.addMenu(QString::fromUtf8(text.GetString())), *sub);
            else if (from.GetMenuItemID(i) == 0)
                into.addSeparator();
            else
                into.addAction(QString::fromUtf8(text.GetString()));
        }
    };
    fill(shown, menu);
    // The menu is never opened on screen, so it must be given its size before it is grabbed.
    shown.adjustSize();
    QWidget* window = afx::detail::WidgetOf(dialog.m_hWnd);
    if (!window)
        return false;
    const QPixmap back = window->grab();
    const QPixmap front = shown.grab();
    CRect own;
    dialog.GetWindowRect(&own);
    // Turns the menu's screen position into one relative to the dialog. With the dialog at (100,
    // 50) and the menu at (120, 300), the offset is (20, 250).
    const QPoint offset(at.x - own.left, at.y - own.top);
    // Large enough for both pictures, as the menu may reach past the dialog. A dialog 400 wide
    // with a menu 150 wide at offset 300 gives max(400, 450) = 450.
    QImage picture(std::max(back.width(), offset.x() + front.width()),
                   std::max(back.height(), offset.y() + front.height()), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the parts covered by neither picture would show them.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, back);
    painter.drawPixmap(offset, front);
    // Painting must be finished before the image is saved.
    painter.end();
    // Saving does not create missing folders. An existing folder is left as it is.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    return picture.save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
}
} // namespace

TEST(DialogFilterList, TheAddMenuOffersTheClassesThatApplyToTheTarget)
{
    Fixture f;
    AnaFilterList& chain = *f.doc.GetFilterList();
    chain.Add(new AnaFilterMedian(5));
    chain.Add(AnaFilterDilation::ClassInfo::Instance().Create(nullptr, nullptr, nullptr));
    // Written the way Describe reports a menu, with the sizes of a popup in a single string. The
    // caption of class 5 comes from the class table, so the test does not repeat its wording.
    const std::vector<CString> image = {"Temperature Offset", "Averaging > 3x3 5x5", "Median Filter > 3x3 5x5 7x7",
                                        "-",                  MenuCaption(5),        "Dilation",
                                        "Erosion",            "Memory"};
    f.Run(nullptr, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              CString caption;
              dialog.GetWindowText(caption);
              EXPECT_EQ(CString("Image"), caption) << "the caption names the target";
              EXPECT_FALSE(DialogItemVisible(dialog, CDialogFilterList::kUseParent)) << "only objects have it";
              EXPECT_TRUE(SaveDialogGallery(dialog, "korvalis-filter-list.png"));
              // Set for the first showing only, so one picture is written. It is cleared
              // afterwards because it refers to this dialog, which is gone once Run returns.
              f.display.onShow = [&](CMenu& menu)
              { EXPECT_TRUE(SaveMenuGallery(dialog, menu, f.display.at, "korvalis-filter-list-add-menu.png")); };
              ChooseFromMenu(dialog, script, CDialogFilterList::kAdd, 0);
              f.display.onShow = nullptr;
              EXPECT_EQ(1, f.display.shown);
              EXPECT_EQ(image, f.display.entries);
              // At the lower-left corner of the pressed button, for the dialog.
              CRect button;
              dialog.GetDlgItem(CDialogFilterList::kAdd)->GetWindowRect(&button);
              EXPECT_EQ(CPoint(button.left, button.bottom), f.display.at);
              EXPECT_EQ(&dialog, f.display.owner);
              EXPECT_EQ(CDialogFilterList::kMenuFlags, f.display.flags);

              // Insert shows the same menu under its own button.
              ChooseFromMenu(dialog, script, CDialogFilterList::kInsert, 0);
              EXPECT_EQ(image, f.display.entries);
              // The entries would look the same if they were left over from the first showing; the
              // new position is what proves that the menu was opened again.
              dialog.GetDlgItem(CDialogFilterList::kInsert)->GetWindowRect(&button);
              EXPECT_EQ(CPoint(button.left, button.bottom), f.display.at);
          });
    EXPECT_EQ((std::vector<int>{6, 7}), Types(chain)) << "nothing chosen, nothing added";

    // Spots and lines take no erosion; a spot's dialog shows the image's filters box.
    for (int type : {e_Point, e_ProfLine})
    {
        AnaObject* object = f.objects.Add(f.doc, type);
        f.Run(object, IDCANCEL,
              [&](CWnd& dialog, ModalScript& script)
              {
                  EXPECT_TRUE(DialogItemVisible(dialog, CDialogFilterList::kUseParent));
                  EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(CDialogFilterList::kUseParent));
                  if (type == e_Point)
                  {
                      EXPECT_TRUE(SaveDialogGallery(dialog, "korvalis-filter-list-spot.png"));
                  }
                  ChooseFromMenu(dialog, script, CDialogFilterList::kAdd, 0);
                  std::vector<CString> expected = image;
                  // The list is derived from the image's, so the order of the remaining entries is
                  // checked too. The search must succeed, since erasing at the end iterator is
                  // undefined.
                  expected.erase(std::find(expected.begin(), expected.end(), CString("Erosion")));
                  EXPECT_EQ(expected, f.display.entries) << type;
              });
    }
}

TEST(DialogFilterList, AddAndInsertPutTheChosenFilterInPlaceAndOKKeepsThemAsOneStep)
{
    Fixture f;
    AnaFilterList& chain = *f.doc.GetFilterList();
    // Hidden filters first: a constant averaging; then a median and a dilation, which are listed.
    chain.Add(new CFilterAverageConst(3));
    chain.Add(new AnaFilterMedian(3));
    chain.Add(AnaFilterDilation::ClassInfo::Instance().Create(nullptr, nullptr, nullptr));
    ASSERT_EQ((std::vector<int>{2, 6, 7}), Types(chain));
    // Filling the chain is setup. Clearing the flag makes sure that a modified document later on
    // is the work of the dialog.
    f.doc.SetModifiedFlag(FALSE);
    UndoHistory& undo = *f.doc.GetUndoHistory();

    // The cancel answer is a fallback that does not apply here, because the handler itself presses
    // OK.
    f.Run(nullptr, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              ASSERT_EQ((std::vector<CString>{"Median Filter 3x3", "Dilation"}), Rows(dialog));
              EXPECT_EQ(0, Selected(dialog));

              // Insert with the second listed filter selected: before it, also in the chain.
              ClickRow(dialog, 1);
              // Row 1 is chain index 2, as the hidden filter occupies index 0. Inserting there
              // turns {2, 6, 7} into {2, 6, 1, 7}, and the new filter becomes the selected row.
              ChooseFromMenu(dialog, script, CDialogFilterList::kInsert, 33129);
              EXPECT_EQ((std::vector<CString>{"Median Filter 3x3", "Averaging : 5x5", "Dilation"}), Rows(dialog));
              EXPECT_EQ(1, Selected(dialog));
              EXPECT_EQ((std::vector<int>{2, 6, 1, 7}), Types(chain));
              // Casting to a reference throws when the class is wrong, so the line checks the kind
              // of filter as well as its size.
              EXPECT_EQ(5, dynamic_cast<AnaFilterAverage&>(*chain.GetAt(2)).GetRate());
              EXPECT_EQ((std::vector<void*>{nullptr}), f.log.targets) << "the image was filtered again at once";

              // Add goes last, at the class's place in the chain.
              ChooseFromMenu(dialog, script, CDialogFilterList::kAdd, 33132);
              EXPECT_EQ(CString("Median Filter 7x7"), Rows(dialog).back());
              EXPECT_EQ(3, Selected(dialog));
              EXPECT_EQ((std::vector<int>{2, 6, 1, 7, 6}), Types(chain));
              EXPECT_FALSE(f.doc.IsModified()) << "only OK marks the document";
              EXPECT_EQ(0, undo.GetUndoCount());

              ClickDialogItem(dialog, IDOK);
          });
    EXPECT_TRUE(f.doc.IsModified());
    ASSERT_EQ(1, undo.GetUndoCount()) << "one step for the whole dialog";
    // A single undo must take back both the insertion and the addition, going from {2, 6, 1, 7, 6}
    // straight to {2, 6, 7}.
    undo.Undo();
    EXPECT_EQ((std::vector<int>{2, 6, 7}), Types(chain));
    undo.Redo();
    EXPECT_EQ((std::vector<int>{2, 6, 1, 7, 6}), Types(chain));
}

TEST(DialogFilterList, CancelPutsTheChainBackAndLeavesNoStep)
{
    Fixture f;
    AnaObject* spot = f.objects.Add(f.doc, e_Point);
    AnaFilterList& chain = *f.doc.GetObjectFilterList(spot, true);
    chain.Add(new AnaFilterMedian(5));
    chain.Add(AnaFilterDilation::ClassInfo::Instance().Create(nullptr, nullptr, nullptr));
    UndoHistory& undo = *f.doc.GetUndoHistory();

    // Three kinds of change are made before cancelling: a removal, an addition and the image's
    // filters box. Cancel has to revert the box setting along with the filters.
    f.Run(spot, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              // Remove the last one: the selection moves up to the new last row.
              ClickRow(dialog, 1);
              ClickDialogItem(dialog, CDialogFilterList::kRemove);
              EXPECT_EQ((std::vector<CString>{"Median Filter 5x5"}), Rows(dialog));
              EXPECT_EQ(0, Selected(dialog));
              ChooseFromMenu(dialog, script, CDialogFilterList::kAdd, 33128);
              ClickDialogItem(dialog, CDialogFilterList::kUseParent);
              EXPECT_EQ(0, chain.GetUseParent());
              EXPECT_EQ((std::vector<int>{6, 1}), Types(chain));
              // One message each for the removal, the addition and the box. Cancelling adds the
              // fourth, checked after the dialog has closed.
              EXPECT_EQ(3u, f.log.targets.size());
              EXPECT_EQ(spot, f.log.targets.back());
              ClickDialogItem(dialog, IDCANCEL);
          });
    EXPECT_EQ((std::vector<int>{6, 7}), Types(chain));
    EXPECT_EQ(1, chain.GetUseParent());
    // The filter keeps a margin on each side of the centre, so a margin of 2 means 2 * 2 + 1 = 5.
    // This shows that the restored median has its old size, not just its type.
    EXPECT_EQ(5, dynamic_cast<const AnaFilterMedian&>(*chain.GetAt(0)).GetMargin() * 2 + 1);
    EXPECT_EQ(4u, f.log.targets.size()) << "the restored chain is filtered again";
    EXPECT_EQ(0, undo.GetUndoCount());
    // Restoring the chain must not work like an undo that could be redone, which would bring the
    // cancelled changes back.
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_FALSE(f.doc.IsModified());
}

TEST(DialogFilterList, ModifyRefreshesEvenWhenItsDialogIsCancelled)
{
    Fixture f;
    AnaFilterList& chain = *f.doc.GetFilterList();
    chain.Add(new AnaFilterMedian(3));
    UndoHistory& undo = *f.doc.GetUndoHistory();

    f.Run(nullptr, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              EXPECT_TRUE(DialogItemEnabled(dialog, CDialogFilterList::kModify));
              // Modify opens a dialog of its own, so its answer is queued first. It is nested
              // inside the filters dialog, which stays open and is ended separately by OK.
              script.Dialog(IDCANCEL);
              ClickDialogItem(dialog, CDialogFilterList::kModify);
              EXPECT_EQ(1u, f.log.targets.size()) << "the area is refreshed also after a cancelled edit";
              EXPECT_EQ((std::vector<CString>{"Median Filter 3x3"}), Rows(dialog));
              EXPECT_EQ(0, Selected(dialog));
              // OK on an unchanged chain must neither mark the document nor record a step,
              // although a refresh took place.
              ClickDialogItem(dialog, IDOK);
          });
    EXPECT_FALSE(f.doc.IsModified()) << "nothing was changed";
    EXPECT_EQ(0, undo.GetUndoCount());

    // A double click modifies too; a confirmed edit is kept by OK.
    f.Run(nullptr, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              // The size dialog is answered with OK after the 7x7 choice has been clicked, so this
              // time the edit is confirmed.
              script.Dialog(IDOK, [](CWnd& size) { ClickDialogItem(size, CDialogMedianFilter::kRadio7x7); });
              QListWidget* list = ListOf(dialog);
              const QPoint row = list->visualItemRect(list->item(0)).center();
              // A plain click selects the row before the double click opens it.
              QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
              QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
              afx::PumpPending();
              EXPECT_EQ((std::vector<CString>{"Median Filter 7x7"}), Rows(dialog));
              ClickDialogItem(dialog, IDOK);
          });
    EXPECT_EQ(7, dynamic_cast<const AnaFilterMedian&>(*chain.GetAt(0)).GetMargin() * 2 + 1);
    // The total for both runs, so it also confirms that the first one left nothing in the history.
    EXPECT_EQ(1, undo.GetUndoCount());
    EXPECT_TRUE(f.doc.IsModified());
}

TEST(DialogFilterList, ALockedObjectIsShownButNotChanged)
{
    Fixture f;
    AnaObject* area = f.objects.Add(f.doc, e_HistRect);
    // The chain is fetched and filled before the object is locked, so the dialog has a filter to
    // show.
    AnaFilterList& chain = *f.doc.GetObjectFilterList(area, true);
    chain.Add(new AnaFilterMedian(3));
    area->SetLocked(true);

    f.Run(area, IDCANCEL,
          [&](CWnd& dialog, ModalScript&)
          {
              // The cast gives all the entries one type, which the braced list needs for its
              // element type to be deduced.
              for (UINT id : {CDialogFilterList::kAdd, CDialogFilterList::kInsert, CDialogFilterList::kModify,
                              CDialogFilterList::kRemove, static_cast<UINT>(IDOK)})
                  EXPECT_FALSE(DialogItemEnabled(dialog, id)) << id;
              for (UINT id : {CDialogFilterList::kList, CDialogFilterList::kUseParent, static_cast<UINT>(IDCANCEL)})
                  EXPECT_TRUE(DialogItemEnabled(dialog, id)) << id;
              // The box shows its effect, but nothing of it stays.
              ClickDialogItem(dialog, CDialogFilterList::kUseParent);
              EXPECT_EQ(0, chain.GetUseParent());
          });
    // With OK disabled the dialog ends by the scripted cancel, which restores the setting that the
    // box had changed in the chain.
    EXPECT_EQ(1, chain.GetUseParent());
    EXPECT_EQ(0, f.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_FALSE(f.doc.IsModified());
}

TEST(DialogFilterList, TheProgramsPopupDisplayDeliversTheChosenEntry)
{
    Fixture f;
    // The toolkit's popup bars, as the program installs them at start.
    CXTPMenuDisplayImpl toolkit;
    // Replaces the recording display of the fixture, so the real popup code has to bring the
    // chosen command back to the dialog.
    CDisplayMenuRegister::Instance().SetImplementation(&toolkit);
    f.Run(nullptr, IDCANCEL,
          [&](CWnd& dialog, ModalScript& script)
          {
              ChooseFromMenu(dialog, script, CDialogFilterList::kAdd, 33131);
              EXPECT_EQ((std::vector<CString>{"Median Filter 5x5"}), Rows(dialog));
              ClickDialogItem(dialog, IDOK);
          });
    // The toolkit display is declared after the fixture and is destroyed before it, so the
    // register must stop pointing to it while it still exists.
    CDisplayMenuRegister::Instance().SetImplementation(&f.display);
    EXPECT_EQ((std::vector<int>{6}), Types(*f.doc.GetFilterList()));
    EXPECT_EQ(1, f.doc.GetUndoHistory()->GetUndoCount());
}
