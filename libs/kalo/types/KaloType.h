#pragma once
// The contract between the imaging library and one image file format: recognising files, loading
// and saving thermograms (from a file, a path or a document stream), converting raw values to
// temperatures and back, and answering questions about visual photos, names and extensions.
// One static object per format serves every thread; each thread reads back its own last error.

#include "basalt/ErrorInfo.h"
#include "basalt/RefCount.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloRegistry.h"
#include "win/File.h"
#include "win/String.h"
#include "win/Sync.h"
#include "win/Types.h"

#include <new>
#include <set>

namespace quarnet
{

class CThermo;
class CDIBWrapper;
class CIStreamBinary;
class IStream;
class IIStream;
class IOStream;
struct CKaloVisualLayerInfo;
class IKaloNotationsLoader;
struct KaloSound;

// Every conversion has this shape: (thermogram, value) -> converted value. Temperatures are in
// the current display unit.
typedef double (*KaloConversion)(const CThermo* thermo, const double* value);

namespace detail
{
// Holds the lock of a type's per-thread error texts; a base of its own so the lock exists before
// the error texts that use it.
class CKaloTypeLock
{
public:
    CKaloTypeLock() { InitializeCriticalSection(&m_typeLock); }
    ~CKaloTypeLock() { DeleteCriticalSection(&m_typeLock); }
    CKaloTypeLock(const CKaloTypeLock&) = delete;
    CKaloTypeLock& operator=(const CKaloTypeLock&) = delete;

protected:
    CRITICAL_SECTION m_typeLock;
};
} // namespace detail

class CKaloType : public super_base, private detail::CKaloTypeLock, public IErrorInfoSeparatedByThread
{
public:
    // Load flags.
    enum ELoadFlags : unsigned
    {
        lfPixels = 1u << 0, // read the pixel data, not only the header
        lfPreview = 1u << 3 // a preview is wanted; slow optional steps may be skipped
    };
    // Features of IsFeatureSupported.
    enum EFeature
    {
        featureStream = 1,  // Save to a document stream works
        featureKeepsGps = 2 // the format's own file keeps the GPS position
    };
    // Bits of the visual capabilities.
    enum EVisualCapabilities
    {
        vcEmbeddedPhoto = 1
    };
    static constexpr unsigned kDefaultEditableParameters = 0x37C00E0;

    explicit CKaloType(int orderKey = 0);
    ~CKaloType() override;

    virtual ETPicFileType GetId() const = 0;
    // Recognises a file by its content from the current position; the camera id or 0. Mode 1 on
    // the load paths, 0 when a file is only probed.
    virtual ECameraId IsThermoPicture(CFile& file, int mode) = 0;
    virtual void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera);
    virtual BOOL GetCompanionExtension(CString* extension);
    // From a document stream: through the universal type when it is registered.
    virtual BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags);
    // By path: opens the file and loads from it.
    virtual BOOL Load(CThermo* thermo, const CString& path, unsigned flags);
    virtual BOOL Load(CThermo* thermo, CFile& file, unsigned flags) = 0;
    // Skips the record of calibration data common to a sequence.
    virtual BOOL LoadCalibration(IIStream* stream);
    virtual CRefcountPtr<IRefCounterBase> CreateMetaData(CFile& file, int arg);
    virtual BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) = 0;
    virtual CKaloType* GetPersistenceType();
    virtual BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures);
    // By path: writes a temporary sibling and replaces the target only after a complete write.
    virtual BOOL Save(const CThermo* thermo, const CString& path, const double* temperatures);
    virtual BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) = 0;
    virtual BOOL SaveCalibration(const CThermo* thermo, IOStream* stream);
    virtual void FixupFile(const CString& path, int flag);
    virtual void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) = 0;
    virtual void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                        int outStride, const RECT* rect) = 0;
    virtual KaloConversion GetRawToSignal(const CThermo* thermo) = 0;
    virtual KaloConversion GetSignalToTemperature(const CThermo* thermo) = 0;
    virtual KaloConversion GetTemperatureToSignal(const CThermo* thermo) = 0;
    virtual KaloConversion GetSignalToRaw(const CThermo* thermo) = 0;
    // The temperature of one raw pixel; the invalid marker outside the image or without pixels.
    virtual double GetPixelTemperature(const CThermo* thermo, int x, int y);
    virtual int GetVisualCapabilities();
    virtual int GetFileVisualCapabilities(CFile& file);
    // The embedded visual photo, owned by the caller, or null.
    virtual CDIBWrapper* LoadVisualImage(CFile& file);
    virtual BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info);
    virtual int GetVendorData(const CThermo* thermo);
    virtual CString GetName() = 0;
    virtual CString GetCameraName(const CThermo* thermo);
    virtual CString GetDisplayName();
    virtual BOOL IsFeatureSupported(int feature);
    virtual int GetPixelValueType(const CThermo* thermo);
    virtual unsigned GetEditableParameters();
    // ';'-separated lower-case extensions without dot; a leading ';' accepts files without one.
    virtual void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) = 0;
    virtual BOOL AcceptsExtension(const CThermo* thermo, const CString& extension);
    // Offset, length and the identifying bytes as upper-case hexadecimal pairs.
    virtual BOOL GetSignature(int* offset, int* length, int unused, CString* bytes);
    virtual void AfterLoad(CThermo* thermo);
    virtual BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader);
    // The voice comment the file carries, as PCM sound. FALSE when it carries none or it cannot be
    // read; then error (when given) tells why, or stays empty when there is none. Base: none.
    virtual BOOL ReadVoiceComment(CFile& file, KaloSound* sound, CString* error);

protected:
    // The "not supported by stream" error of the stream operations.
    void SetStreamNotSupported();
};

// The signature of a format whose files start with a named record of the binary item stream: the
// name's bytes (without its NUL) after the item's 8-byte kind and length.
BOOL LeadingRecordSignature(const char* recordName, int* offset, int* length, CString* bytes);
// True when the item last read from a binary item stream is that record name (its NUL included).
bool IsRecordNameItem(const CIStreamBinary& in, const char* recordName);

// Sets the raw range (m_rawMin, m_rawMax) from the image's pixels, the padding column of an even
// raw width left out; the caller marks it present. The pixels must exist.
void StoreRawRange(CThermo* thermo);

// A record that breaks the format: the archive exception (badIndex) naming the file read.
[[noreturn]] void ThrowBadFile(const IStream* stream);
[[noreturn]] void ThrowBadFile(const CFile& file);

// GetExtensions of a format with a fixed list of extensions and a fixed default.
void FixedExtensions(const char* list, const char* defaultExtension, CString* extensions, CString* defaultOut);

// Called inside a catch block of an image type's operation: turns the exception being handled
// into the type's last-error text and answers FALSE. A stream cut short whose exception carries
// no text leaves "The file is damaged or incomplete."; std::bad_alloc leaves "Out of memory.";
// another standard exception its own text. CKaloException, which reports an unsupported
// operation to the caller, and exceptions of other kinds pass through.
BOOL FailTypeOperation(const CKaloType& type);

// Runs one operation of an image type, the exceptions it throws handled by FailTypeOperation.
template <class F> BOOL RunTypeOperation(const CKaloType& type, F&& operation)
{
    try
    {
        return operation();
    }
    catch (...)
    {
        return FailTypeOperation(type);
    }
}

} // namespace quarnet
