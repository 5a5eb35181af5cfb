#pragma once
// The loaders and savers through which an image hands its stored attachments (analysis
// collection, preview picture, voice comment, visual-layer alignment) to the document, and the
// in-memory keeping of a frame's unsaved collection.

#include "basalt/RefCount.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/StreamDocument.h"

namespace quarnet
{
class PreviewPictureWindow;
class ThermoDoc;

// Frame data kind under which a frame keeps its unsaved collection.
inline constexpr int kConnexionMementoKind = 1;

class SingleFrameConnexionLoader : public ConnexionLoader
{
public:
    enum : unsigned
    {
        e_Collection = 1,
        e_Preview = 2,
        e_Sound = 4,
        e_VisualLayer = 8
    };
    explicit SingleFrameConnexionLoader(ThermoDoc* document) : m_document(document) {}

    void BeginLoad(unsigned flags);
    void EndLoad();
    unsigned GetFlags() const { return m_flags; }

    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    void LoadCollection(IIStream* stream) override;
    void LoadCollection(const CString& path) override;
    void LoadPreview(IIStream* stream) override;
    void SetVisualImage(const CString& path) override;
    void SetVoiceComment(const CString& path) override;
    void SetVisualLayerInfo(const CKaloVisualLayerInfo* info) override;

private:
    void LoadCollectionWith(bool (*load)(ThermoDoc*, void*), void* source);
    ThermoDoc* m_document;
    unsigned m_flags = 0;
};

class SequenceConnexionLoader : public ConnexionLoader
{
public:
    // The visual preview window found by the caller (may be null); the loader makes one when it
    // needs it.
    SequenceConnexionLoader(ThermoDoc* document, int quiet, PreviewPictureWindow* window = nullptr)
        : m_document(document), m_quiet(quiet), m_window(window)
    {
    }
    CString GetCollectionTag() override { return CString(); }
    CString GetPreviewTag() override { return "preview_picture"; }
    void LoadCollection(IIStream*) override {}
    void LoadCollection(const CString&) override {}
    void LoadPreview(IIStream*) override {}
    void SetVisualImage(const CString& path) override;
    void SetVoiceComment(const CString& path) override;
    void SetVisualLayerInfo(const CKaloVisualLayerInfo* info) override;
    int IsPreviewShown() const { return m_previewShown; }
    const CString& GetPreviewPath() const { return m_previewPath; }
    // The window after loading: null when it was discarded.
    PreviewPictureWindow* GetWindow() const { return m_window; }

private:
    ThermoDoc* m_document;
    int m_quiet;
    PreviewPictureWindow* m_window;
    int m_previewShown = 0;
    CString m_previewPath;
};

// The unsaved collection of one frame while the user works on other frames.
class ConnexionMemento : public IDestroyable, public ConnexionSaver
{
public:
    // Keeps the collection and the path last given to the visual preview window (empty without one).
    explicit ConnexionMemento(ThermoDoc* document);

    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    void SaveCollection(const CString& path) override;
    int SaveCollection(IOStream* stream) override;
    int SavePreview(IOStream* stream) override;
    CString GetVisualImagePath() override { return m_previewPath; }

    // Rewound to its start, for replaying.
    CStreamMemory& GetStream()
    {
        m_stream.SeekBegin();
        return m_stream;
    }

private:
    CString m_previewPath;
    CStreamMemory m_stream;
};
} // namespace quarnet
