// Report document properties in a real document: DOCPROPERTY fields inserted, renamed and read
// back, the field dialog that makes a missing property, the property composite with its pending
// changes, rebuild, export and import, the date property, and the properties dialog in its two
// modes.
#include "skandor_addin/word/DocPropertyField.h"
#include "skandor_addin/word/DocPropertyFieldDialog.h"
#include "skandor_addin/word/DocumentProperties.h"
#include "skandor_addin/word/DocumentPropertiesDialog.h"
#include "skandor_addin/word/PropDateTimeImpl.h"
#include "skandor_addin/word/ReportDocument.h"

#include "CommandTestSupport.h"

#include "afx/Messages.h"
#include "basalt/DateTime.h"
#include "basalt/DialogEnter.h"
#include "basalt/OleDate.h"
#include "basalt/WindowLayer.h"
#include "com/ComError.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::ReportWord;
using wordcall::Arg;

// Marks the number as a date by setting the variant type by hand. The value counts days from 30
// December 1899, so 1.0 is 31 December 1899.
Arg PropsDateArg(double date)
{
    Arg value;
    value.v.vt = VT_DATE;
    value.v.date = date;
    return value;
}

// A report document over a new document of the word processor, with its custom properties.
class PropsWord
{
public:
    PropsWord()
    {
        InstallBasaltIntoWindowLayer();
        // The text is ten characters long, so the tests that insert a field at Range(10, 10) put
        // it right behind the blank.
        word.Open("Customer: ");
        report = new CReportDocument(word.document);
    }
    CComPtr<IDispatch> Properties() { return wordcall::Object(word.document, DocCustomProperties); }
    void Add(const char* name, long type, const Arg& value)
    {
        // The arguments go by position: name, no link to content, type, value, and no link source.
        // The tests pair type 4 with texts, 3 with dates, 1 with whole numbers and 2 with yes/no
        // values.
        wordcall::Object(Properties(), PropsAdd, {Arg(name), Arg(false), Arg(type), value, Arg::Missing()});
    }
    void Remove(const char* name)
    {
        wordcall::Method(wordcall::Object(Properties(), PropsItem, {Arg(name)}), PropDelete);
    }
    // The custom properties in the word processor's order: "name:type=value".
    std::vector<std::string> Listed()
    {
        std::vector<std::string> listed;
        CComPtr<IDispatch> properties = Properties();
        const long count = wordcall::Long(properties, PropsCount);
        // The collection counts from 1, unlike the composite of the report properties, whose
        // indexes start at 0.
        for (long i = 1; i <= count; ++i)
        {
            CComPtr<IDispatch> property = wordcall::Object(properties, PropsItem, {Arg(i)});
            VARIANT value;
            VariantInit(&value);
            // The type of the value differs from property to property, so it is fetched as a raw
            // variant and turned into text afterwards.
            wordcall::Invoke(property, PropValue, DISPATCH_PROPERTYGET, {}, &value);
            VARIANT text;
            VariantInit(&text);
            VariantChangeType(&text, &value, 0, VT_BSTR);
            // A value that cannot be converted shows as "?", so a listing still has one entry for
            // that property.
            const std::string shown =
                text.vt == VT_BSTR ? com::Utf16ToUtf8(std::u16string(text.bstrVal, SysStringLen(text.bstrVal))) : "?";
            // The text was copied into the string above, so both variants can be released before
            // the next round.
            VariantClear(&text);
            VariantClear(&value);
            // A whole number 3 stored as _Count is listed as "_Count:1=3", so a comparison covers
            // name, type and value at once.
            listed.push_back(std::string(wordcall::Text(property, PropName).GetString()) + ":" +
                             std::to_string(wordcall::Long(property, PropType)) + "=" + shown);
        }
        return listed;
    }
    // The main text with field results.
    std::string Text() { return wordcall::Text(wordcall::Object(word.document, DocContent), RangeText).GetString(); }

    // Members are destroyed in reverse order, so the report lets go of its document before the
    // word processor object goes. Swapping the two would turn that round.
    ReportWord word;
    CRefcountPtr<CReportDocument> report;
};

std::string PropsFileText(const std::string& path)
{
    // Binary mode keeps the carriage returns, which the export test compares.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string PropsTextIn(CWnd& dialog, UINT id)
{
    CString text;
    // For a combo box this is the text of its edit part, not an entry of its list.
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text.GetString();
}

bool PropsVisibleIn(CWnd& dialog, UINT id)
{
    // Reads the style bit of the control itself. IsWindowVisible would also depend on the parent
    // windows being shown.
    return (::GetWindowLong(::GetDlgItem(dialog.m_hWnd, static_cast<int>(id)), GWL_STYLE) & WS_VISIBLE) != 0;
}

void PropsClick(CWnd& dialog, UINT id)
{
    // The handler runs before this returns, including a dialog or message box that it opens. The
    // button's own state is not consulted, so a hidden or disabled one gets its command too.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog.m_hWnd, static_cast<int>(id))));
}

std::vector<std::string> PropsComboItems(CWnd& dialog, UINT id)
{
    auto* combo = static_cast<CComboBox*>(CWnd::FromHandle(::GetDlgItem(dialog.m_hWnd, static_cast<int>(id))));
    std::vector<std::string> items;
    for (int i = 0; i < combo->GetCount(); ++i)
    {
        CString text;
        combo->GetLBText(i, text);
        items.emplace_back(text.GetString());
    }
    return items;
}
} // namespace

// ---- fields

TEST(DocPropertyField, InsertedFieldsReadBackRenameOnlyWhenTheNameDiffersAndShowTheValue)
{
    PropsWord doc;
    doc.Add("_Customer", 4, Arg("ACME"));
    doc.Add("_customer2", 4, Arg("other"));
    const CString awkward = "a \"b\" \\ c";
    EXPECT_EQ(CString("\"a \\\"b\\\" \\\\ c\""), DocPropertyField::QuoteName(awkward));

    CRefcountPtr<DocPropertyField> field;
    DocPropertyField::Insert(doc.word.Range(10, 10), "_Customer", field);
    ASSERT_TRUE(field);
    EXPECT_EQ(CString("_Customer"), field->GetPropertyName());
    // A locked field would ignore later updates and keep showing the old value.
    EXPECT_EQ(0, wordcall::Long(field->GetWordField(), FieldLocked));
    EXPECT_NE(std::string::npos, doc.Text().find("ACME"));

    // What the code says is what a field read back names, escapes and all.
    CRefcountPtr<DocPropertyField> quoted, read;
    // No property has this name. The test is about the field code alone, so the missing value does
    // not matter.
    DocPropertyField::Insert(doc.word.Range(0, 0), awkward, quoted);
    ASSERT_TRUE(DocPropertyField::FromField(quoted->GetWordField(), read));
    EXPECT_EQ(awkward, read->GetPropertyName());
    CRefcountPtr<DocPropertyField> letters;
    // A letter outside ASCII must survive the way into the field code and back.
    DocPropertyField::Insert(doc.word.Range(0, 0), "_Maße", letters);
    ASSERT_TRUE(DocPropertyField::FromField(letters->GetWordField(), read));
    EXPECT_EQ(CString("_Maße"), read->GetPropertyName());

    // The same name leaves the code alone; another letter case rewrites it and updates the result.
    CComPtr<IDispatch> code = wordcall::Object(field->GetWordField(), FieldCode);
    // The two trailing blanks and the missing switch serve as a marker: a rewrite of the code
    // would remove the blanks and add the MERGEFORMAT switch.
    wordcall::Put(code, RangeText, Arg("DOCPROPERTY \"_Customer\"  "));
    field->SetPropertyName("_Customer");
    EXPECT_EQ(std::string("DOCPROPERTY \"_Customer\"  "),
              wordcall::Text(wordcall::Object(field->GetWordField(), FieldCode), RangeText).GetString());
    // This name differs from the current one, so the code is rewritten in its standard form. The
    // property is stored as _customer2, and its value still appears in the text, which shows that
    // the word processor finds it regardless of case.
    field->SetPropertyName("_CUSTOMER2");
    EXPECT_EQ(std::string("DOCPROPERTY \"_CUSTOMER2\" \\* MERGEFORMAT"),
              wordcall::Text(wordcall::Object(field->GetWordField(), FieldCode), RangeText).GetString());
    EXPECT_EQ(CString("_CUSTOMER2"), field->GetPropertyName());
    EXPECT_NE(std::string::npos, doc.Text().find("other")) << doc.Text();
}

TEST(DocPropertyFieldDialog, ListsReportPropertiesByDisplayNameAndMakesAMissingOneBeforeItCloses)
{
    PropsWord doc;
    doc.Add("Author2", 4, Arg("me"));
    doc.Add("_Site", 4, Arg("plant"));
    doc.Add("_", 4, Arg("bare"));
    doc.Add("_Maße", 4, Arg("1 m"));
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          // Author2 has no leading underscore and is not offered. The others lose
                          // theirs, apart from the bare "_", which would have no name left, and
                          // they come sorted rather than in the order they were added.
                          EXPECT_EQ((std::vector<std::string>{"_", "Maße", "Site"}),
                                    PropsComboItems(d, DocPropertyFieldDialog::IDC_PROPERTY));
                          EXPECT_EQ("Site", PropsTextIn(d, DocPropertyFieldDialog::IDC_PROPERTY));
                          d.SetDlgItemText(DocPropertyFieldDialog::IDC_PROPERTY, "Customer");
                      });
        DocPropertyFieldDialog dialog(doc.report);
        // Set before DoModal, the stored name picks the entry that the combo box shows first, here
        // "Site" for "_Site".
        dialog.PropertyName = "_Site";
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString("_Customer"), dialog.PropertyName);
    }
    // The typed "Customer" became the stored name "_Customer". The new property is a text, stands
    // last and holds its display name in brackets as a placeholder.
    EXPECT_EQ("_Customer:4=[Customer]", doc.Listed().back());

    // A stored name typed as it is, or in another case, makes nothing new; an empty one is refused.
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"_Customer", "_Customer"}, {"maße", "_maße"}};
    // A typed "_Customer" does not get a second underscore. A typed "maße" matches the existing
    // "_Maße", yet the dialog hands back the name in the typed case, "_maße".
    for (const auto& c : cases)
    {
        test::ModalScript script;
        script.Dialog(IDOK, [&](CWnd& d) { d.SetDlgItemText(DocPropertyFieldDialog::IDC_PROPERTY, c.typed); });
        DocPropertyFieldDialog dialog(doc.report);
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString(c.stored), dialog.PropertyName);
    }
    // Four properties from the start and the one made by the first dialog; the two later runs
    // added none.
    EXPECT_EQ(5u, doc.Listed().size());
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& d)
                  {
                      // No name was set on the dialog and nothing was typed, so the OK command
                      // must return with the window still there.
                      PropsClick(d, IDOK);
                      EXPECT_TRUE(::IsWindow(d.m_hWnd)) << "an empty name keeps the dialog open";
                  });
    DocPropertyFieldDialog empty(doc.report);
    EXPECT_EQ(IDCANCEL, empty.DoModal());
}

TEST(DocPropertyFieldDialog, AFailingAddShowsTheErrorAndKeepsTheDialogOpen)
{
    PropsWord doc;
    test::ModalScript script;
    // A list instead of a flag also proves that the callback ran, and that it ran once.
    std::vector<bool> open;
    // The word processor refuses names longer than 255 characters.
    script.Dialog(IDCANCEL,
                  [&](CWnd& d)
                  {
                      d.SetDlgItemText(DocPropertyFieldDialog::IDC_PROPERTY, CString(std::string(300, 'x').c_str()));
                      // The add fails inside this call and the error box opens, which the second
                      // step of the script answers. The next line therefore sees the dialog after
                      // the error was dismissed.
                      PropsClick(d, IDOK);
                      open.push_back(::IsWindow(d.m_hWnd) != FALSE);
                  })
        .MessageBox(IDOK);
    DocPropertyFieldDialog dialog(doc.report);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(std::vector<bool>{true}, open);
    EXPECT_TRUE(doc.Listed().empty());
}

// ---- the properties

TEST(DocumentProperties, ShowsOnlyReportPropertiesTypedAndARebuildKeepsOthersTypesAndTheListOrder)
{
    PropsWord doc;
    double date = 0;
    MakeOleDate(&date, 2024, 3, 1, 0, 0, 0, 0);
    doc.Add("Author2", 4, Arg("me"));
    // Only a name without the underscore is present so far, and that does not count as a report
    // property.
    EXPECT_FALSE(doc.report->HasReportDocumentProperties());
    doc.Add("_Customer", 4, Arg("ACME"));
    doc.Add("_Date", 3, PropsDateArg(date));
    doc.Add("_Count", 1, Arg(3L));
    doc.Add("_Checked", 2, Arg(true));
    EXPECT_TRUE(doc.report->HasReportDocumentProperties());

    DocumentProperties props(doc.Properties());
    // Author2 is left out, so an index here is not a position in the document: index 0 is the
    // second property of the document.
    ASSERT_EQ(4, props.GetSubPropCount());
    EXPECT_EQ(CString("Customer"), props.GetSubProp(0)->GetDisplayName());
    EXPECT_EQ(CString("Date"), props.GetSubProp(1)->GetDisplayName());
    // The class follows the stored type: a date gives the date property, a whole number the
    // integer one and yes/no the boolean one.
    EXPECT_NE(nullptr, dynamic_cast<CPropDateTimeImpl<IPropString>*>(props.GetSubProp(1)));
    EXPECT_NE(nullptr, dynamic_cast<CPropIntegerImpl<IPropString>*>(props.GetSubProp(2)));
    EXPECT_NE(nullptr, dynamic_cast<CPropBoolImpl<IPropBool>*>(props.GetSubProp(3)));
    // An index past the end gives null, so callers have to check before they use the result.
    EXPECT_EQ(nullptr, props.GetSubProp(4));

    EXPECT_FALSE(props.MoveProperty(0, -1));
    EXPECT_FALSE(props.MoveProperty(3, 1));
    // The target, index 3, lies inside the list of four. The move is refused because it spans more
    // than one place, while the two before it would leave the list.
    EXPECT_FALSE(props.MoveProperty(1, 2));
    ASSERT_TRUE(props.MoveProperty(0, 1));
    ASSERT_EQ(1u, props.GetPendingChanges().size());
    // Moving the first property down is recorded as one change under the name of its neighbour,
    // which moves up.
    EXPECT_EQ(CString("_Date"), props.GetPendingChanges()[0].name);
    props.Apply();
    const std::vector<std::string> listed = doc.Listed();
    ASSERT_EQ(5u, listed.size());
    EXPECT_EQ("Author2:4=me", listed[0]) << "another custom property is never touched";
    // The text of a date depends on the regional settings, so only the start is compared. The
    // exact value is checked below, and the yes/no value is treated the same way.
    EXPECT_EQ(0u, listed[1].rfind("_Date:3=", 0)) << listed[1];
    EXPECT_EQ("_Customer:4=ACME", listed[2]);
    EXPECT_EQ("_Count:1=3", listed[3]);
    EXPECT_EQ(0u, listed[4].rfind("_Checked:2=", 0)) << listed[4];
    // A second composite reads the document afresh, so these values come from the rebuilt
    // properties and not from the first composite's memory.
    DocumentProperties again(doc.Properties());
    EXPECT_EQ(date, dynamic_cast<CPropDateTimeImpl<IPropString>*>(again.GetSubProp(0))->GetDouble());
    EXPECT_EQ(1, dynamic_cast<IPropBool*>(again.GetSubProp(3))->GetBool());
}

TEST(DocumentProperties, AnAddThenDeleteLeavesTheDocumentAloneAndNamesFollowTheRule)
{
    PropsWord doc;
    doc.Add("_Customer", 4, Arg("ACME"));
    const std::vector<std::string> before = doc.Listed();
    DocumentProperties props(doc.Properties());
    const int site = props.AddProperty(MakeStoredPropertyName("Site"));
    ASSERT_EQ(1, site);
    EXPECT_EQ(CString("_Site"), props.GetSubProp(site)->Tag());
    EXPECT_EQ(CString("[Site]"), props.GetSubProp(site)->GetDisplayValue());
    // The existing property's index, 0, comes back in place of a new one.
    EXPECT_EQ(0, props.AddProperty("_Customer")) << "an existing name is found, nothing recorded";
    props.RemoveProperty(site);
    props.RemoveProperty(7);
    // The add and the delete are both kept, although together they change nothing. Index 7 does
    // not exist, so that removal is ignored and leaves no entry.
    EXPECT_EQ(2u, props.GetPendingChanges().size());
    props.Apply();
    EXPECT_EQ(before, doc.Listed());
    // Apply empties the list once it is done, so a second Apply would not repeat the changes.
    EXPECT_TRUE(props.GetPendingChanges().empty());

    const struct
    {
        const char* name;
        bool report;
        const char* display;
        const char* stored;
    } names[] = {{"_Customer", true, "Customer", "_Customer"},
                 {"Customer", false, "Customer", "_Customer"},
                 {"_", true, "_", "_"},
                 {"", false, "", "_"}};
    // The table fixes the naming rule at its edges: the stored form adds an underscore where none
    // leads, so an empty name becomes "_", and the display form drops it unless nothing would
    // remain.
    for (const auto& n : names)
    {
        EXPECT_EQ(n.report, IsReportPropertyName(n.name)) << n.name;
        EXPECT_EQ(CString(n.display), GetPropertyDisplayName(n.name)) << n.name;
        EXPECT_EQ(CString(n.stored), MakeStoredPropertyName(n.name)) << n.name;
    }
}

TEST(DocumentProperties, OneFailingWriteLeavesTheOthersWrittenAndThenRaisesItsError)
{
    PropsWord doc;
    doc.Add("_Note", 4, Arg("hello"));
    doc.Add("_Other", 4, Arg("old"));
    DocumentProperties props(doc.Properties());
    // Behind the composite's back the first becomes a date, which takes no such text.
    doc.Remove("_Note");
    // The property is added again at the end, so the document now has _Other first while the
    // composite still has _Note at index 0.
    doc.Add("_Note", 3, PropsDateArg(1.0));
    // Index 1 is _Other, the one property edited here. The error of the next line comes from
    // _Note, whose old text "hello" does not fit its new type.
    dynamic_cast<IPropString*>(props.GetSubProp(1))->SetEditValue("new", nullptr);
    EXPECT_THROW(props.Apply(), _com_error);
    // The write of _Other went through although _Note, which precedes it in the composite, failed.
    // It is at position 0 because _Note was removed and added behind it.
    EXPECT_EQ("_Other:4=new", doc.Listed().at(0));
}

TEST(DocumentProperties, ExportWritesTagLinesWithCrLfAndImportSetsOnlyTextEditedValues)
{
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    PropsWord doc;
    doc.Add("_Customer", 4, Arg("ACME"));
    doc.Add("_Count", 1, Arg(3L));
    doc.Add("_Flag", 2, Arg(false));
    doc.Add("_Maße", 4, Arg("2 m"));
    DocumentProperties props(doc.Properties());
    const std::string exported = dir.File("props.txt");
    ASSERT_TRUE(props.ExportText(exported.c_str()));
    // One heading line, then one line for each property as tag, " = " and value. A yes/no value is
    // written as a number, false as 0.
    EXPECT_EQ("Custom Document Properties\r\n_Customer = ACME\r\n_Count = 3\r\n_Flag = 0\r\n_Maße = 2 m\r\n",
              PropsFileText(exported));

    const std::string imported = dir.File("in.txt");
    // The lines cover the odd cases: a plain line feed as line end, an unknown tag, a line without
    // "=", blanks around tag and value, and a value that contains "=". The temporary stream closes
    // at the end of the statement, so the file is complete before the import.
    std::ofstream(imported, std::ios::binary)
        << "Custom Document Properties\r\n_Count = 7\r\n_Flag = 1\n_Nobody = x\r\nstray line\r\n _Maße =  3 m \r\n"
           "_Customer = A = B\r\n";
    // Unknown tags and stray lines are skipped and do not make the import fail.
    ASSERT_TRUE(props.ImportText(imported.c_str()));
    EXPECT_EQ(7, dynamic_cast<CPropIntegerImpl<IPropString>*>(props.GetSubProp(1))->GetInteger());
    EXPECT_EQ(0, dynamic_cast<IPropBool*>(props.GetSubProp(2))->GetBool()) << "a yes/no value is not imported";
    // Blanks around the tag and the value are trimmed, so " _Maße =  3 m " sets "3 m".
    EXPECT_EQ(CString("3 m"), props.GetSubProp(3)->GetDisplayValue());
    // The line is split at its first "=", and the rest, with its own "=", belongs to the value.
    EXPECT_EQ(CString("A = B"), props.GetSubProp(0)->GetDisplayValue());
    props.Apply();
    EXPECT_EQ("_Count:1=7", doc.Listed().at(1));

    // The folder does not exist and is not created; the export answers false instead of throwing.
    EXPECT_FALSE(props.ExportText((dir.Path() + "/missing/props.txt").c_str()));
    EXPECT_FALSE(props.ImportText((dir.Path() + "/none.txt").c_str()));
    // Opening a named pipe for reading normally blocks until a writer comes. The import has to
    // refuse such a path at once, and the watchdog tells whether it had to step in.
    test::FifoWatchdog fifo(dir.File("fifo.txt"));
    ASSERT_TRUE(fifo.Made());
    EXPECT_FALSE(props.ImportText(fifo.Path().c_str()));
    EXPECT_FALSE(fifo.Fired()) << "the import waited for a writer";
}

TEST(PropDateTime, FormatsShowDateOrTimeAndTheUtcOnesConvertAsEntered)
{
    test::ScopedQuarnetRoot root;
    ASSERT_TRUE(CDateTime::SetDateFormat(0));
    // In this notation the sign is reversed: "UTC-2" means local time two hours ahead of UTC. The
    // C library takes the new zone over with tzset.
    test::EnvironmentScope zone("TZ", "UTC-2");
    tzset();
    using P = CPropDateTimeImpl<IPropString>;
    const struct
    {
        int format;
        const char* typed;
        const char* shown;
        double stored;
    } cases[] = {
        {P::e_Time, "06:00:00", "06:00:00", 0.25},
        {P::e_Date, "02.01.1900", "02.01.1900", 3.0},
        {P::e_TimeUtc, "06:00:00", "06:00:00", 4.0 / 24},
        {P::e_DateUtc, "02.01.1900", "02.01.1900", 3.0 - 2.0 / 24},
    };
    // Days count from 30 December 1899, so 2 January 1900 is 3.0 and 06:00 is 0.25. The UTC
    // formats take off the two hours of the zone: 06:00 is stored as 04:00, which is 4/24, and the
    // date as 22:00 of the day before, 3 - 2/24.
    for (const auto& c : cases)
    {
        P prop("_When", nullptr, "When", CString(), c.format);
        ASSERT_EQ(1, prop.SetEditValue(c.typed, nullptr)) << c.format;
        EXPECT_NEAR(c.stored, prop.GetDouble(), 1e-9) << c.format;
        // Reading converts back, so the UTC formats show the local text that was typed, not the
        // stored UTC time.
        EXPECT_EQ(CString(c.shown), prop.GetEditValue()) << c.format;
        // SetEditValue answers 1 for an accepted text and 0 for a refused one.
        EXPECT_EQ(0, prop.SetEditValue("not a date", nullptr));
        EXPECT_NEAR(c.stored, prop.GetDouble(), 1e-9) << "a refused text leaves the value";
        EXPECT_EQ(0, prop.IsNumber());
    }
    // A format that is none of the four gives an empty text rather than a default one.
    P other("_X", nullptr, "X", CString(), 9);
    EXPECT_EQ(CString(), other.GetEditValue());
    tzset();
}

// ---- the dialog

TEST(DocumentPropertiesDialog, FillInModeHidesTheListEditingAndATypedValueReachesTheDocument)
{
    test::ScopedQuarnetRoot root;
    PropsWord doc;
    doc.Add("Author2", 4, Arg("me"));
    doc.Add("_Customer", 4, Arg("[Customer]"));
    doc.Add("_Inspector", 4, Arg("[Inspector]"));
    CRefcountPtr<DocPropertyField> field;
    // The field in the text shows whether OK also updates the results in the document, not just
    // the property.
    DocPropertyField::Insert(doc.word.Range(10, 10), "_Customer", field);
    bool saved = false;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          using D = DocumentPropertiesDialog;
                          auto& dialog = dynamic_cast<D&>(d);
                          EXPECT_TRUE(PropsVisibleIn(d, D::IDC_FILL_IN_NOTE));
                          for (UINT id : {UINT(D::IDC_UP), UINT(D::IDC_DOWN), UINT(D::IDC_ADD), UINT(D::IDC_DELETE)})
                              EXPECT_FALSE(PropsVisibleIn(d, id)) << id;
                          for (UINT id : {UINT(D::IDC_EXPORT), UINT(D::IDC_IMPORT)})
                              EXPECT_TRUE(PropsVisibleIn(d, id)) << id;
                          // The value is set on the property, past the inspector, and the rows
                          // read next must already show it. Index 0 is _Customer, since Author2 is
                          // not a report property.
                          dynamic_cast<IPropString*>(dialog.GetProperties().GetSubProp(0))->SetEditValue("ACME", nullptr);
                          const auto rows = dialog.GetInspector().GetRows();
                          ASSERT_EQ(2u, rows.size());
                          EXPECT_EQ(CString("ACME"), rows[0].second);
                          saved = test::SaveGalleryWindow(d, "skandor_addin_document_properties_fill_in.png");
                      });
        DocumentPropertiesDialog dialog(doc.report, DocumentPropertiesDialog::e_FillIn);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_TRUE(saved);
    // The property left alone keeps its placeholder, and the one without an underscore is not
    // changed.
    EXPECT_EQ((std::vector<std::string>{"Author2:4=me", "_Customer:4=ACME", "_Inspector:4=[Inspector]"}),
              doc.Listed());
    EXPECT_NE(std::string::npos, doc.Text().find("ACME")) << "the fields are updated";
}

TEST(DocumentPropertiesDialog, EditModeMovesWithTheFocusAddsDeletesAndReportsWhatFailed)
{
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    PropsWord doc;
    doc.Add("_A", 4, Arg("1"));
    doc.Add("_B", 4, Arg("2"));
    {
        test::ModalScript script;
        // The steps are used in the order in which the windows open. The last three are opened by
        // the Add and Export clicks while the callback of the first is still running.
        script
            .Dialog(IDOK,
                    [&](CWnd& d)
                    {
                        using D = DocumentPropertiesDialog;
                        auto& dialog = dynamic_cast<D&>(d);
                        EXPECT_FALSE(PropsVisibleIn(d, D::IDC_FILL_IN_NOTE));
                        ASSERT_TRUE(dialog.GetInspector().SetFocusedIndex(1));
                        // Up acts on the focused row, here _B at index 1, and swaps it with _A.
                        PropsClick(d, D::IDC_UP);
                        EXPECT_EQ(CString("_B"), dialog.GetProperties().GetSubProp(0)->Tag());
                        EXPECT_EQ(0, dialog.GetInspector().GetFocusedIndex()) << "the focus follows the property";
                        // _B is already at the top, so this click changes nothing; the final order
                        // below would differ otherwise.
                        PropsClick(d, D::IDC_UP);
                        // Opens the name dialog, which the script's second step answers with
                        // "Site". By the time the click returns the new property is in the list at
                        // index 2 and has the focus.
                        PropsClick(d, D::IDC_ADD);
                        EXPECT_EQ(2, dialog.GetInspector().GetFocusedIndex());
                        EXPECT_EQ(3u, dialog.GetInspector().GetRows().size());
                        // Deletes the focused property, which is the one just added, so no Site
                        // appears in the document after OK.
                        PropsClick(d, D::IDC_DELETE);
                        EXPECT_EQ(2u, dialog.GetInspector().GetRows().size());
                        // The file dialog is answered with a path in a folder that does not exist,
                        // so the export fails and the message box of the last step reports it.
                        PropsClick(d, D::IDC_EXPORT);
                    })
            .Dialog(IDOK, [](CWnd& enter) { enter.SetDlgItemText(CDialogEnter::kEditId, "Site"); })
            .FileDialog({CString((dir.Path() + "/missing/x.txt").c_str())})
            .MessageBox(IDOK);
        DocumentPropertiesDialog dialog(doc.report, DocumentPropertiesDialog::e_Edit);
        EXPECT_EQ(IDOK, dialog.DoModal());
        ASSERT_FALSE(script.Requests().empty());
    }
    EXPECT_EQ((std::vector<std::string>{"_B:4=2", "_A:4=1"}), doc.Listed()) << "rebuilt in the list's order";
}

TEST(DocumentPropertiesDialog, AFailureOnOkIsShownAfterTheOthersWereWritten)
{
    test::ScopedQuarnetRoot root;
    PropsWord doc;
    doc.Add("_Note", 4, Arg("hello"));
    doc.Add("_Other", 4, Arg("old"));
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& d)
                {
                    auto& dialog = dynamic_cast<DocumentPropertiesDialog&>(d);
                    // The dialog has already read the properties, so it goes on treating _Note as
                    // a text while the document now holds a date under that name.
                    doc.Remove("_Note");
                    doc.Add("_Note", 3, PropsDateArg(1.0));
                    dynamic_cast<IPropString*>(dialog.GetProperties().GetSubProp(1))->SetEditValue("new", nullptr);
                })
        .MessageBox(IDOK);
    DocumentPropertiesDialog dialog(doc.report, DocumentPropertiesDialog::e_Edit);
    // The dialog closes with IDOK in spite of the failed write; the error reaches the user through
    // the message box alone.
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ("_Other:4=new", doc.Listed().at(0));
    // The last window the script answered is that message box. Just a part of its text is
    // compared, so the details of the error may vary.
    EXPECT_NE(std::string::npos,
              std::string(script.Requests().back().text.GetString()).find("This command cannot complete"));
}
} // namespace quarnet
