// The image's legacy notations.
#include "afx/WinApp.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/MainFrame.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/LegacyNotations.h"

namespace quarnet
{
// Builds the notations on first request and caches them. The briefcase is asked only for a
// workflow of type 0 and when the main window is a CMainFrame that has one. Otherwise an
// empty-handed first call caches the plain fallback object, and later calls return that without
// asking the briefcase again.
CLegacyNotations& ThermoDoc::GetLegacyNotations()
{
    if (!m_legacyNotations && GetWorkflow() && GetWorkflow()->GetType() == 0)
    {
        auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        if (NotationsBriefcase* briefcase = main ? main->GetNotationsBriefcase() : nullptr)
        {
            m_legacyNotations = briefcase->CreateImageNotations(GetImagePath());
            const CThermo* thermo = GetThermo();
            // Both the presence flag and a non-empty first character are required, so an image
            // without a message keeps the value that came from the briefcase.
            if (thermo && (thermo->m_presence & CThermo::pfMessage) && thermo->m_message[0])
            {
                m_legacyNotations->SetValue(CString(thermo->m_message));
                m_legacyNotations->SetValueReadOnly(false);
                // Cleared last, so that filling in the image's own message does not count as an
                // edit.
                m_legacyNotations->SetChanged(false);
            }
        }
    }
    if (!m_legacyNotations)
        m_legacyNotations = std::make_unique<CLegacyNotations>(0);
    return *m_legacyNotations;
}

void ThermoDoc::SetLegacyNotations(std::unique_ptr<CLegacyNotations> notations, bool replaceOnly)
{
    CString text;
    bool readOnly = false;
    if (!replaceOnly && m_legacyNotations)
    {
        // Read before the move below, which destroys the former object.
        text = m_legacyNotations->GetValue();
        readOnly = m_legacyNotations->IsValueReadOnly();
    }
    m_legacyNotations = std::move(notations);
    if (!replaceOnly && m_legacyNotations)
    {
        m_legacyNotations->SetValue(text);
        m_legacyNotations->SetValueReadOnly(readOnly);
        m_legacyNotations->SetChanged(false);
    }
}

CString ThermoDoc::GetNotationsText() const
{
    // Reading may have to create the notations first, hence the cast.
    return const_cast<ThermoDoc*>(this)->GetLegacyNotations().GetValue();
}

void ThermoDoc::SetNotationsText(const CString& text)
{
    CLegacyNotations& notations = GetLegacyNotations();
    notations.SetValueReadOnly(false);
    notations.SetValue(text);
}
} // namespace quarnet
