/*
 * Walks the control tree and replaces each control's texts with the base library's translation of
 * them. The text a control holds serves as its own lookup key, so no separate table ties controls
 * to keys. The public calls start the walk at a list or at all bars, and a private one carries the
 * depth.
 */
#include "xtp_addons/Translator.h"

#include "basalt/TranslatorCSV.h"
#include "xtp/CommandBars.h"

namespace quarnet
{
namespace
{
// Popup bars nest a few levels; a bar that opens itself must not recurse without end.
constexpr int kMaxDepth = 32;
} // namespace

CTranslator& CTranslator::instance()
{
    static CTranslator translator;
    return translator;
}

void CTranslator::TranslateControl(CXTPControl* control)
{
    if (!control)
        return;
    CTranslatorCSV& csv = CTranslatorCSV::Instance();
    control->SetCaption(csv.Translate(control->GetCaption()));
    control->SetTooltip(csv.Translate(control->GetTooltip()));
    control->SetDescription(csv.Translate(control->GetDescription()));
}

void CTranslator::TranslateControls(CXTPControls* controls)
{
    TranslateControls(controls, 0);
}

void CTranslator::TranslateControls(CXTPControls* controls, int depth)
{
    // Depths 0 to 32 are translated; lists nested deeper keep their texts.
    if (!controls || depth > kMaxDepth)
        return;
    for (int i = 0; i < controls->GetCount(); ++i)
    {
        CXTPControl* c = controls->GetAt(i);
        TranslateControl(c);
        if (CXTPCommandBar* bar = c->GetCommandBar())
            TranslateControls(bar->GetControls(), depth + 1);
    }
}

void CTranslator::TranslateCommandBars(CXTPCommandBars* commandBars)
{
    if (!commandBars)
        return;
    for (int b = 0; b < commandBars->GetCount(); ++b)
    {
        CXTPControls* controls = commandBars->GetAt(b)->GetControls();
        for (int i = 0; i < controls->GetCount(); ++i)
        {
            CXTPControl* c = controls->GetAt(i);
            TranslateControl(c);
            // The bar's own controls were depth 0, so the lists their popups open start at 1, the
            // same count as in the public call for a single list.
            if (CXTPCommandBar* bar = c->GetCommandBar())
                TranslateControls(bar->GetControls(), 1);
        }
    }
}
} // namespace quarnet
