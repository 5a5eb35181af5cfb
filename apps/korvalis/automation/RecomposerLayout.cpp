#include "korvalis/automation/RecomposerLayout.h"

#include "basalt/TranslatorCSV.h"

#include <utility>

namespace quarnet
{
namespace
{
RecomposerLayoutQuery& LayoutQuery()
{
    static RecomposerLayoutQuery query;
    return query;
}
} // namespace

CString FormatRecomposerPanelName(int64_t index, const CString& name)
{
    CString text;
    text.Format(TranslateText("QV001896", "Panel %d").GetString(), static_cast<int>(index + 1));
    if (!name.IsEmpty())
        text += " - " + name;
    return text;
}

void GetRecomposerLayout(ThermoDoc* document, ImageRecomposerLayout& layout)
{
    layout.panelNames.clear();
    if (const RecomposerLayoutQuery& query = LayoutQuery())
    {
        query(document, layout);
        return;
    }
    // The recomposer of a supply composes no panels yet: without a query the layout is empty.
    (void)document;
}

void SetRecomposerLayoutQuery(RecomposerLayoutQuery query)
{
    LayoutQuery() = std::move(query);
}
} // namespace quarnet
