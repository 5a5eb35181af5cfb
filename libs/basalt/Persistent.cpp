/*
 * Frames objects as tagged records and reads them back, leaving the content to SaveImpl and
 * LoadImpl. Save writes the tag and then calls SaveNoTag; LoadKnown consumes the tag and then
 * calls Load.
 */
#include "basalt/Persistent.h"

#include "win/Exception.h"

namespace quarnet
{

void IPersistent::Save(IOStream* stream) const
{
    if (IPersistentFactory* factory = GetFactory())
    {
        const CString tag = factory->GetPersistID();
        if (!tag.IsEmpty())
            stream->BeginRecordOut(tag);
    }
    SaveNoTag(stream);
}

void IPersistent::SaveNoTag(IOStream* stream) const
{
    if (IsComposite())
    {
        stream->BeginCompositeOut();
        SaveImpl(stream);
        stream->EndCompositeOut();
    }
    else
    {
        SaveImpl(stream);
    }
}

void IPersistent::Load(IIStream* stream)
{
    if (IsComposite())
    {
        stream->BeginCompositeIn();
        CString name;
        while (stream->BeginRecordIn(name))
        {
            // A LoadImpl that returns 0 should leave the value unread, because SkipRecord then
            // passes over it.
            if (!LoadImpl(stream, name))
                stream->SkipRecord();
        }
    }
    else
    {
        LoadImpl(stream, CString());
    }
}

void IPersistent::LoadKnown(IIStream* stream)
{
    if (IPersistentFactory* factory = GetFactory())
    {
        CString name;
        const int found = stream->BeginRecordIn(name);
        // The tag must be read before Load, which expects the stream to stand at the value.
        stream->Check(found && name == factory->GetPersistID());
    }
    Load(stream);
}

} // namespace quarnet
