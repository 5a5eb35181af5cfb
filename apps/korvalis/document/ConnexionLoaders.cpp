#include "korvalis/document/ConnexionLoaders.h"

#include "basalt/OStreamText.h"
#include "basalt/Stream.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
// Copies every record of the stream (from its start) into the output.
void CopyStream(IIStream* in, IOStream* out)
{
    CString name;
    while (in->BeginRecordIn(name))
        CopyRecord(name, in, out);
}
} // namespace

void SingleFrameConnexionLoader::BeginLoad(unsigned flags)
{
    m_flags = flags;
    m_document->ClearVisualLayerInfo();
}

void SingleFrameConnexionLoader::EndLoad()
{
    if (!(m_flags & e_Sound))
        m_document->SetSoundPath(CString());
    if (!(m_flags & e_Collection))
        m_document->GetCollection()->Reset();
}

void SingleFrameConnexionLoader::LoadCollectionWith(bool (*load)(ThermoDoc*, void*), void* source)
{
    if (m_flags & e_Collection)
        return;
    const bool hadLayer = m_document->HasVisualLayerInfo();
    load(m_document, source);
    m_flags |= e_Collection;
    // The collection's alignment wins over the one stored with the image.
    if (!hadLayer && m_document->HasVisualLayerInfo())
        m_flags |= e_VisualLayer;
}

void SingleFrameConnexionLoader::LoadCollection(IIStream* stream)
{
    LoadCollectionWith([](ThermoDoc* doc, void* s)
                       { return doc->GetCollection()->LoadFromStream(static_cast<IIStream*>(s)); },
                       stream);
}

void SingleFrameConnexionLoader::LoadCollection(const CString& path)
{
    CString copy = path;
    LoadCollectionWith(
        [](ThermoDoc* doc, void* p) { return doc->GetCollection()->LoadFromText(*static_cast<CString*>(p)); }, &copy);
}

void SingleFrameConnexionLoader::LoadPreview(IIStream* stream)
{
    if (m_flags & e_Preview)
        return;
    // The preview windows are not part of this program yet: the record is passed over.
    (void)stream;
}

void SingleFrameConnexionLoader::SetVisualImage(const CString& path)
{
    if ((m_flags & e_Preview) || path.IsEmpty())
        return;
    m_flags |= e_Preview;
}

void SingleFrameConnexionLoader::SetVoiceComment(const CString& path)
{
    if (m_flags & e_Sound)
        return;
    m_document->SetSoundPath(path);
    m_flags |= e_Sound;
}

void SingleFrameConnexionLoader::SetVisualLayerInfo(const CKaloVisualLayerInfo* info)
{
    if (m_flags & e_VisualLayer)
        return;
    if (info)
        m_document->SetVisualLayerInfo(*info, false);
    m_flags |= e_VisualLayer;
}

void SequenceConnexionLoader::SetVisualImage(const CString& path)
{
    if (path.IsEmpty())
        return;
    if (VisualPreviewHost* host = GetVisualPreviewHost())
    {
        if (!host->ShowVisualImage(m_document, path, m_quiet ? 3 : 1))
        {
            host->DiscardWindow(m_document);
            return;
        }
    }
    m_previewPath = path;
    m_previewShown = 1;
}

void SequenceConnexionLoader::SetVoiceComment(const CString& path)
{
    m_document->SetSoundPath(path);
}

void SequenceConnexionLoader::SetVisualLayerInfo(const CKaloVisualLayerInfo* info)
{
    if (info)
        m_document->SetVisualLayerInfo(*info, false);
}

ConnexionMemento::ConnexionMemento(ThermoDoc* document)
{
    document->GetCollection()->SaveToStream(&m_stream);
}

void ConnexionMemento::SaveCollection(const CString& path)
{
    COStreamText out(path);
    CopyStream(&GetStream(), &out);
    out.Close();
}

int ConnexionMemento::SaveCollection(IOStream* stream)
{
    CopyStream(&GetStream(), stream);
    return 0;
}

int ConnexionMemento::SavePreview(IOStream*)
{
    return m_previewPath.IsEmpty() ? 1 : 0;
}
} // namespace quarnet
