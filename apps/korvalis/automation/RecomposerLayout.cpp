/*
 * Stores an image recomposer's layout as named records and finds the layout that belongs to a
 * document. Saving writes a name ahead of each value and loading picks the field by that name, one
 * call per record; a panel passes through a small adapter that borrows it. GetRecomposerLayout
 * asks the installed query first and otherwise goes from the document to its supply and on to the
 * recomposer.
 */
#include "korvalis/automation/RecomposerLayout.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"

#include <limits>
#include <utility>

namespace quarnet
{
namespace
{
// Created on the first call and returned by reference, so that SetRecomposerLayoutQuery replaces
// the very object GetRecomposerLayout tests.
RecomposerLayoutQuery& LayoutQuery()
{
    static RecomposerLayoutQuery query;
    return query;
}

// Stored counts are never negative; a negative one (a damaged file) reads as 0.
uint64_t ReadRecomposerCount(IIStream* stream)
{
    const int value = stream->ReadInt();
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

// Values beyond the int range are stored as 2147483647. A plain cast of 3000000000 would turn
// negative and read back as 0.
int StoredRecomposerCount(uint64_t value)
{
    return value > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(value);
}

// Holds a reference, so the panel must outlive the adapter.
class RecomposerPanelRecord : public PlainPersist
{
public:
    explicit RecomposerPanelRecord(ImageRecomposerPanel& panel) : m_panel(panel) {}

    void SaveImpl(IOStream* stream) const override
    {
        stream->BeginRecordOut("name");
        stream->WriteStr(m_panel.name.GetString());
        stream->BeginRecordOut("source_index");
        stream->WriteInt(StoredRecomposerCount(m_panel.source_index));
        stream->BeginRecordOut("update_condition");
        stream->WriteStr(m_panel.update_condition.GetString());
        stream->BeginRecordOut("clear_others");
        stream->WriteBool(m_panel.clear_others ? 1 : 0);
    }
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name == "name")
            m_panel.name = stream->ReadStr();
        else if (name == "source_index")
            m_panel.source_index = ReadRecomposerCount(stream);
        else if (name == "update_condition")
            m_panel.update_condition = stream->ReadStr();
        else if (name == "clear_others")
            m_panel.clear_others = stream->ReadBool() != 0;
        else
            return 0;
        // 1 means the value was read; an unknown name returns 0 with its value still unread.
        return 1;
    }

private:
    ImageRecomposerPanel& m_panel;
};
} // namespace

void ImageRecomposerLayout::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("enabled");
    stream->WriteBool(enabled ? 1 : 0);
    stream->BeginRecordOut("images_in_row");
    stream->WriteInt(StoredRecomposerCount(images_in_row));
    // No panel count is written: the order of the records is the order of the panels.
    for (const ImageRecomposerPanel& panel : panels)
    {
        stream->BeginRecordOut("panel");
        // The cast is needed because the adapter also loads; SaveImpl just reads the panel.
        RecomposerPanelRecord(const_cast<ImageRecomposerPanel&>(panel)).SaveNoTag(stream);
    }
}

int ImageRecomposerLayout::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "enabled")
        enabled = stream->ReadBool() != 0;
    else if (name == "images_in_row")
        images_in_row = ReadRecomposerCount(stream);
    else if (name == "panel")
    {
        // A fresh panel per record, so fields the record lacks keep their defaults. Panels are
        // appended to those the layout already has.
        ImageRecomposerPanel panel;
        RecomposerPanelRecord(panel).Load(stream);
        panels.push_back(std::move(panel));
    }
    else
        return 0;
    return 1;
}

// Index 0 with the name "Left" gives "Panel 1 - Left" in the untranslated text.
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
    // Reset first, so that the paths that find no recomposer leave an empty layout.
    layout = ImageRecomposerLayout();
    if (const RecomposerLayoutQuery& query = LayoutQuery())
    {
        query(document, layout);
        return;
    }
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    if (ImageRecomposer* recomposer = supply ? supply->GetRecomposer() : nullptr)
        recomposer->GetLayout(layout);
}

void SetRecomposerLayoutQuery(RecomposerLayoutQuery query)
{
    LayoutQuery() = std::move(query);
}
} // namespace quarnet
