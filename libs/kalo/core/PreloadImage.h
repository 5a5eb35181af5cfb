#pragma once
// Preloaded images: one thermogram file that a host has opened but not read in full. The image
// keeps the file's path and a header thermogram (type, camera, size, parameters, date) and reads
// the complete thermogram on demand, as often as asked. It also reads and writes the annexes a
// host keeps with an image: the analysis collection, the preview picture, the voice comment and
// the photo's alignment.
//
// Two kinds: CPreStreamImage for thermogram document streams, whose annexes live inside the file
// (saving them rewrites the file through a ".bak" copy), and CPreSingleImage for any file an image
// type reads, whose annexes are files beside it (".clt", ".wav", an attached photo).

#include "basalt/ErrorInfo.h"
#include "basalt/RefCount.h"
#include "com/Variant.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <map>
#include <memory>

namespace quarnet
{

class CThermo;
class ConnexionLoader;
class ConnexionSaver;
class CKaloSqWriter;
class ThermoRestorePoint;

// Accepts a thermogram handed over by an export.
class IThermoConsumer
{
public:
    virtual ~IThermoConsumer() = default;
    virtual int Consume(CThermo* thermo, int mode) = 0;
};

// What a host asks of an image before combining it with others: its image type id and flags.
struct PreloadImageInfo
{
    // Several images held in one thermogram (a compound image).
    static constexpr unsigned kCompound = 0x10;
    int typeId = 0;
    unsigned flags = 0;
};

class CPreloadImage : public IRefCounterT<CRefCountMultiThreadModel>, public IErrorInfo
{
public:
    // A stream image for the path when the file is a document stream that reads, else a single
    // image when an image type reads it, else null.
    static CRefcountPtr<CPreloadImage> CreateSingleImage(const CString& path);
    // Whether the path names a regular file (links followed) that is not a sequence; with flag
    // kCheckHeader the file must also read as a single image. Nothing but a regular file is
    // opened, so a pipe or a device never blocks the caller.
    static constexpr int kCheckHeader = 1;
    static bool IsSingleImage(const CString& path, int flags);

    virtual CString GetPreImageClassId() = 0;
    // Non-zero when the header was read (its image type id is not 0).
    virtual int IsValid() = 0;
    // Reads the file into the caller's thermogram with the load flags (bit 0: pixel data): 1, or
    // 0 with the reason as the last error.
    virtual int LoadThermo(CThermo* thermo, unsigned flags) = 0;
    // The format's metadata of the file, owned by the caller; null with the last error set.
    virtual CRefcountPtr<IRefCounterBase> CreateMetaData(int flags);
    // Writes the thermogram, with the correction parameters and display range of parameters (may
    // be null), in the format of its image type.
    virtual int SaveAs(const CString& path, const CThermo* parameters, int addDefaultExtension, int failIfExists);
    // As SaveAs, with the restore point's values (null: none) applied to the thermogram instead.
    int SaveWithRestorePoint(const CString& path, const ThermoRestorePoint* restore, int addDefaultExtension,
                             int failIfExists);
    // Appends the thermogram, with the restore point's values, to the sequence writer: 1, or 0 with
    // the reason as the last error.
    int AppendTo(CKaloSqWriter* writer, const ThermoRestorePoint* restore);
    // Hands the full thermogram, with the parameters of parameters, to the consumer.
    virtual int Export(IThermoConsumer* consumer, const CThermo* parameters);
    virtual CSize GetSize() = 0;
    // The header's image type id; no flags unless the image holds several images.
    virtual PreloadImageInfo GetInfo();
    virtual CString GetPath(int* isFile = nullptr) = 0;
    virtual CString GetStoragePath(int* isFile = nullptr) = 0;
    // The file name with extension, without folder.
    virtual CString GetFileName() = 0;
    virtual DATE GetDateTime() = 0;
    // The header thermogram, owned by the image; callers must not change it.
    virtual const CThermo* GetHeader() = 0;
    // The whole thermogram (pixels included) when the image holds one in memory, else null; owned
    // by the image, callers must not change it.
    virtual const CThermo* GetHeldThermo() { return nullptr; }
    // Non-zero when the image has annexes.
    virtual int HasAnnex() = 0;
    // A query kept for the hosts' interface; no host asks it and both kinds answer 0.
    virtual int IsReserved() = 0;
    // Hands the annexes to the host's loader; failures are not reported.
    virtual void LoadConnexion(ConnexionLoader* loader);
    // Stores the host's annexes.
    virtual void SaveConnexion(ConnexionSaver* saver);

    // Data the host keeps with the image, by kind; the image owns and destroys it. Setting a kind
    // again destroys the previous object.
    void SetAttachedData(int kind, IDestroyable* data);
    IDestroyable* GetAttachedData(int kind) const;
    // Destroys the object of the kind, if any.
    void DeleteAttachedData(int kind);

protected:
    CPreloadImage() = default;
    ~CPreloadImage() override;

private:
    // Writes a loaded thermogram as SaveAs describes.
    int SaveLoaded(CThermo* thermo, const CString& path, int addDefaultExtension, int failIfExists);

    CPreloadImage(const CPreloadImage&) = delete;
    CPreloadImage& operator=(const CPreloadImage&) = delete;

    std::map<int, IDestroyable*> m_attachedData;
};

// What both file kinds share: the path (empty until the file was read) and the header, which is
// never null.
class CPreFileImage : public CPreloadImage
{
public:
    int IsValid() override;
    CSize GetSize() override;
    CString GetPath(int* isFile = nullptr) override;
    CString GetStoragePath(int* isFile = nullptr) override;
    CString GetFileName() override;
    DATE GetDateTime() override;
    const CThermo* GetHeader() override;
    int IsReserved() override { return 0; }

protected:
    CPreFileImage();
    ~CPreFileImage() override;
    // Makes the thermogram the header and keeps the path, after a successful read.
    void Adopt(const CString& path, const CRefcountPtr<CThermo>& header);

    CString m_path;
    CRefcountPtr<CThermo> m_header;
};

class CPreStreamImage : public CPreFileImage
{
public:
    // Reads the header; an unreadable file leaves the image invalid, silently.
    explicit CPreStreamImage(const CString& path);

    static CString PreImageClassId() { return "stream"; }
    static CString DocumentTag();

    CString GetPreImageClassId() override { return PreImageClassId(); }
    int LoadThermo(CThermo* thermo, unsigned flags) override;
    int HasAnnex() override { return 1; }
    void LoadConnexion(ConnexionLoader* loader) override;
    // Rewrites the file with the saver's annexes through a ".bak" copy. Throws CFileException
    // (access denied) for a read-only file or when the file cannot be moved to the backup; an
    // exception of the rewrite is passed on once the previous file is back in place. When it
    // cannot be put back, a CCustomException names both files and the backup is kept.
    void SaveConnexion(ConnexionSaver* saver) override;
};

class CPreSingleImage : public CPreFileImage
{
public:
    // Reads the header; an unreadable file leaves the image invalid, silently.
    explicit CPreSingleImage(const CString& path);

    static CString PreImageClassId() { return "single"; }

    CString GetPreImageClassId() override { return PreImageClassId(); }
    int LoadThermo(CThermo* thermo, unsigned flags) override;
    CRefcountPtr<IRefCounterBase> CreateMetaData(int flags) override;
    int HasAnnex() override;
    void LoadConnexion(ConnexionLoader* loader) override;
    // Copies a newly chosen photo beside the file and saves the collection beside it; the image
    // file itself is never written.
    void SaveConnexion(ConnexionSaver* saver) override;

    // The photo of the file: an attached one, else the one a camera convention names. 1 with its
    // path in found (optional), else 0.
    int FindVisualImage(CString* found);

    ~CPreSingleImage() override;

private:
    // The files found beside this one, kept while the entries of its folder stay the same.
    struct AnnexMemo;
    // The path that find gives for this file, found again only when the folder has changed since
    // it was last asked (key names the question).
    CString LookUpBeside(const char* key, CString (*find)(const CString& path));
    // The file's visual capabilities through its image type, read again only when the file has
    // changed since they were last read.
    int VisualCapabilities();

    std::unique_ptr<AnnexMemo> m_annex;
};

// Gives target the correction parameters and display range of source (nothing for a null source).
void ApplyThermoParameters(CThermo* target, const CThermo* source);

} // namespace quarnet
