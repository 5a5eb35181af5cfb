/*
 * Lets the user pick or type a document property and makes sure it exists before the dialog
 * reports success. The constructor registers the template and reads the property names,
 * OnInitDialog fills the combo box from them, and OnOK checks the typed name against the same
 * list. Names are shown without their leading underscore and turned back into the stored form on
 * OK. The list is a snapshot from construction, so the dialog is meant to be built shortly before
 * it is shown.
 */
#include "DocPropertyFieldDialog.h"

#include "AddinResources.h"
#include "DocumentProperties.h"
#include "ReportDocument.h"
#include "WordCalls.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "word/Word.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Runs from the constructor, so the template is registered before the dialog can be created from
// it. The once flag keeps later dialogs from registering it again. The captions are text keys that
// OnInitDialog has translated.
void RegisterDocPropertyFieldTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = DocPropertyFieldDialog;
                       afx::RegisterDialog(RegisterAddinResources(),
                                           afx::DialogTemplate{D::IDD,
                                                               "Document Property Field",
                                                               0,
                                                               0,
                                                               220,
                                                               62,
                                                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                               "MS Shell Dlg",
                                                               8,
                                                               {
                                                                   {"Static", UINT(-1), "**(V0005_Name):", 7, 9, 50, 10, 0},
                                                                   {"ComboBox", D::IDC_PROPERTY, "", 60, 7, 153, 90,
                                                                    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT},
                                                                   {"Button", IDOK, "D0000_OK", 109, 41, 50, 14,
                                                                    WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                                   {"Button", IDCANCEL, "D0001_Cancel", 163, 41, 50, 14,
                                                                    WS_TABSTOP},
                                                               }});
                   });
}

// Raises E_POINTER for a missing document or one without a Word document, so callers can use the
// result without a check of their own.
CComPtr<IDispatch> CustomPropertiesOf(CReportDocument* document)
{
    if (!document || !document->GetWordDocument())
        _com_raise_error(E_POINTER);
    return wordcall::Object(document->GetWordDocument(), word::dispid::DocCustomProperties);
}
} // namespace

DocPropertyFieldDialog::DocPropertyFieldDialog(CReportDocument* reportDocument, CWnd* parent)
    : CDialog(IDD, parent), m_document(reportDocument)
{
    RegisterDocPropertyFieldTemplate();
    CComPtr<IDispatch> properties = CustomPropertiesOf(m_document);
    const long count = wordcall::Long(properties, word::dispid::PropsCount);
    // Office collections count from 1. Names without the underscore are kept here as well and are
    // filtered out when the combo box is filled.
    for (long i = 1; i <= count; ++i)
        m_names.push_back(wordcall::Text(wordcall::Object(properties, word::dispid::PropsItem, {wordcall::Arg(i)}),
                                         word::dispid::PropName));
}

DocPropertyFieldDialog::~DocPropertyFieldDialog() = default;

BOOL DocPropertyFieldDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The combo object must be attached to its window before the strings are added through it.
    m_combo.SubclassDlgItem(IDC_PROPERTY, this);
    for (const CString& name : m_names)
        if (IsReportPropertyName(name))
            m_combo.AddString(GetPropertyDisplayName(name));
    // Accepts both forms of the name: _Site and Site both show as Site. The text need not be in
    // the list.
    m_combo.SetWindowText(GetPropertyDisplayName(PropertyName));
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void DocPropertyFieldDialog::OnOK()
{
    CString typed;
    m_combo.GetWindowText(typed);
    if (typed.IsEmpty())
    {
        m_combo.SetFocus();
        return;
    }
    // Site and _Site both become _Site. The comparison below ignores letter case, so typing site
    // when _Site exists adds no second property.
    const CString stored = MakeStoredPropertyName(typed);
    bool known = false;
    for (const CString& name : m_names)
        known = known || name.CompareNoCase(stored) == 0;
    if (!known)
    {
        // Made before the dialog ends: a refusal keeps the dialog open with the error shown.
        try
        {
            CreateProperty(stored);
        }
        catch (const _com_error& error)
        {
            CDumpComErrorHandler::ShowDumpErrorDialog(
                TranslateText("QV000191", "This command cannot complete. An unexpected system error has happened."),
                error);
            return;
        }
    }
    // Reached only when the property was found or has just been made; on the other paths
    // PropertyName keeps its value.
    PropertyName = stored;
    EndDialog(IDOK);
}

void DocPropertyFieldDialog::CreateProperty(const CString& storedName)
{
    using wordcall::Arg;
    // The arguments are name, link to content, type, value and link source. The property is not
    // linked, so the source is left out. For _Site the value is [Site].
    wordcall::Object(CustomPropertiesOf(m_document), word::dispid::PropsAdd,
                     {Arg(storedName), Arg(false), Arg(long(DocumentProperties::e_TypeString)),
                      Arg(MakeDefaultPropertyValue(storedName)), Arg::Missing()});
}
} // namespace quarnet
