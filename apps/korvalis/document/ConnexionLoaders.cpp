/*
 * Hands an image's stored attachments to the document and keeps a frame's unsaved collection in
 * memory. The single-frame loader marks in m_flags what has been delivered, so between BeginLoad
 * and EndLoad a later source of a marked kind is ignored. The sequence loader has no such marks:
 * newer values replace older ones, and one preview window serves successive calls. The memento
 * takes its snapshot when constructed and replays it record by record.
 */
#include "korvalis/document/ConnexionLoaders.h"

#include "basalt/OStreamText.h"
#include "basalt/Stream.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "win/Exception.h"

#include <exception>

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

// Kinds already set in the given flags count as delivered: they are not loaded, and EndLoad does
// not reset them.
void SingleFrameConnexionLoader::BeginLoad(unsigned flags)
{
    m_flags = flags;
    ClosePreviewWindowsExcept(CString());
    // Cleared before loading, so that LoadCollectionWith can tell whether the collection brought
    // an alignment.
    m_document->ClearVisualLayerInfo();
}

void SingleFrameConnexionLoader::EndLoad()
{
    // Whatever no source delivered is emptied here; without this step the sound path and
    // collection of the previous image would stay in the document.
    if (!(m_flags & e_Sound))
        m_document->SetSoundPath(CString());
    if (!(m_flags & e_Collection))
        m_document->GetCollection()->Reset();
}

void SingleFrameConnexionLoader::LoadCollectionWith(bool (*load)(ThermoDoc*, void*), void* source)
{
    if (m_flags & e_Collection)
        return;
    // Remembered so that an alignment present before the load is not credited to the collection.
    const bool hadLayer = m_document->HasVisualLayerInfo();
    load(m_document, source);
    // Set whatever the load returned: after a failed reading no second source is tried, and
    // EndLoad leaves the collection alone.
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
    // The callback takes a plain void pointer, which needs a non-const object; the copy lives
    // until the call has returned.
    CString copy = path;
    LoadCollectionWith(
        [](ThermoDoc* doc, void* p) { return doc->GetCollection()->LoadFromText(*static_cast<CString*>(p)); }, &copy);
}

void SingleFrameConnexionLoader::LoadPreview(IIStream* stream)
{
    if (m_flags & e_Preview)
        return;
    // The window re-created from the record lives on its own (or has deleted itself when it could
    // show nothing); an error while reading leaves the flag clear.
    try
    {
        if (IPersistentFactory* factory = IPersistentFactory::Find(GetPreviewTag()))
            if (IPersistentFactory::Create(factory, stream, m_document))
                m_flags |= e_Preview;
    }
    catch (CException* e)
    {
        // An exception thrown by pointer belongs to the catcher and has to be released here.
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
}

void SingleFrameConnexionLoader::SetVisualImage(const CString& path)
{
    if ((m_flags & e_Preview) || path.IsEmpty())
        return;
    // An open visual preview is left as it is, and the flag stays clear.
    if (FindPreviewPictureWindow(PreviewPictureWindow::KindVisual))
        return;
    auto* window = new PreviewPictureWindow(m_document);
    if (window->AddItem(path, true) && window->ShowItem(path, true))
    {
        // Shown only after the picture was accepted, and without taking the activation from the
        // current window.
        window->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        m_flags |= e_Preview;
    }
    else
        DestroyWindowOrDelete(window);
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
    // Set for null as well, so an image that reports no alignment also closes the matter for later
    // sources.
    m_flags |= e_VisualLayer;
}

void SequenceConnexionLoader::SetVisualImage(const CString& path)
{
    if (path.IsEmpty())
        return;
    if (!m_window)
        m_window = new PreviewPictureWindow(m_document);
    // On failure the window is destroyed and the pointer cleared, so GetWindow returns null and
    // the next call creates a new one. The shown flag and path keep their earlier values.
    if (!m_window->SetVisualImage(path, m_quiet ? 3 : 1))
    {
        DestroyPreviewPictureWindow(m_window);
        m_window = nullptr;
        return;
    }
    m_window->UpdateNow();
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
    if (PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual))
        m_previewPath = window->GetVisualSourcePath();
    document->GetCollection()->SaveToStream(&m_stream);
}

void ConnexionMemento::SaveCollection(const CString& path)
{
    COStreamText out(path);
    // The stream is rewound on each access, so the snapshot can be written repeatedly.
    CopyStream(&GetStream(), &out);
    out.Close();
}

int ConnexionMemento::SaveCollection(IOStream* stream)
{
    CopyStream(&GetStream(), stream);
    return 0;
}

// Returns 1 when no preview path was kept. The window is looked up anew because it may have closed
// since the snapshot; then nothing is written, but the result is still 0.
int ConnexionMemento::SavePreview(IOStream* stream)
{
    if (m_previewPath.IsEmpty())
        return 1;
    if (PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual))
        window->Save(stream);
    return 0;
}
} // namespace quarnet
