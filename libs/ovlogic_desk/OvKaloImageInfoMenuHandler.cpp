#include "ovlogic_desk/OvKaloImageInfoMenuHandler.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "basalt/Prop.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/OvKaloImageInfo.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
// The value names and values of the information, leaves only, depth first.
void CollectImageInfoValues(const IProp* prop, std::vector<std::pair<CString, CString>>& out)
{
    if (!prop)
        return;
    if (const auto* composite = dynamic_cast<const IPropComposite*>(prop))
    {
        for (int i = 0; i < composite->GetSubPropCount(); ++i)
            CollectImageInfoValues(composite->GetSubProp(i), out);
        return;
    }
    CString value = prop->GetDisplayValue();
    value.Replace("\t", " ");
    value.Replace("\r", " ");
    value.Replace("\n", " ");
    out.emplace_back(prop->GetDisplayName(), value);
}

class CImageInfoMultiDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11220,
        IDC_TABLE = 11221
    };

    CImageInfoMultiDialog(const CString& table, CWnd* parent) : CDialog(IDD, parent), m_table(table)
    {
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           afx::RegisterDialog(
                               nullptr, afx::DialogTemplate{IDD,
                                                            "QV001246_Image Info for Folder",
                                                            0,
                                                            0,
                                                            360,
                                                            200,
                                                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                                            "MS Shell Dlg",
                                                            8,
                                                            {
                                                                {"Edit", IDC_TABLE, "", 7, 7, 346, 164,
                                                                 WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                                                     ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL},
                                                                {"Button", IDOK, "D0003_Close", 303, 179, 50, 14,
                                                                 WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                            }});
                       });
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CTranslatorCSV::Instance().TranslateWindow(this);
        CString text = m_table;
        text.Replace("\n", "\r\n");
        SetDlgItemText(IDC_TABLE, text);
        return TRUE;
    }

private:
    CString m_table;
};
} // namespace

BOOL COvKaloImageInfoMenuHandler::TestKaloImageInfoItems(const std::vector<COvShellItemRef>& items, int)
{
    for (const COvShellItemRef& item : items)
        if (item && item->GetMeasurement())
            return TRUE;
    return FALSE;
}

CString COvKaloImageInfoMenuHandler::BuildImageInfoTable(const std::vector<COvShellItemRef>& items)
{
    std::vector<CString> heading;
    std::vector<std::pair<CString, std::vector<std::pair<CString, CString>>>> rows;
    for (const COvShellItemRef& item : items)
    {
        CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr;
        if (!measurement)
            continue;
        // The information needs the image; a file that cannot be read gets no row.
        COvKaloImageInfo* info = measurement->LoadImage() ? measurement->KaloImageInfo() : nullptr;
        if (!info)
            continue;
        std::vector<std::pair<CString, CString>> values;
        CollectImageInfoValues(info, values);
        for (const auto& [name, value] : values)
            if (std::find(heading.begin(), heading.end(), name) == heading.end())
                heading.push_back(name);
        rows.emplace_back(measurement->GetDisplayName(), std::move(values));
    }
    if (rows.empty())
        return CString();
    CString table = CTranslatorCSV::Instance().Translate("OV0046", "File");
    for (const CString& name : heading)
        table += "\t" + name;
    for (const auto& [file, values] : rows)
    {
        table += "\n" + file;
        for (const CString& name : heading)
        {
            table += "\t";
            for (const auto& [n, v] : values)
                if (n == name)
                {
                    table += v;
                    break;
                }
        }
    }
    return table;
}

void COvKaloImageInfoMenuHandler::DoImageInfoMulti(const std::vector<COvShellItemRef>& items, CWnd* parent)
{
    const CString table = BuildImageInfoTable(items);
    if (table.IsEmpty())
        return;
    CImageInfoMultiDialog dialog(table, parent);
    dialog.DoModal();
}
} // namespace quarnet
