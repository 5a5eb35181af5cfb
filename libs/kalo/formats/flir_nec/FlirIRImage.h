#pragma once
// One image of a FLIR file opened through FLIR's image component, an outside automation object
// reached only by late binding (fixed dispatch ids). The wrapper fetches the pixel values once,
// reduces them to 256 levels, remembers one pixel of every level and asks the component for the
// temperatures of those pixels only; all other temperatures come from the table built from them.
//
// A failing component call raises _com_error; the wrapper catches none. Its users take the
// instance's lock (Lock) around every sequence of calls on it: the wrapper's own operations do
// not lock.

#include "basalt/RefCount.h"
#include "com/BstrT.h"
#include "win/Guid.h"
#include "win/String.h"
#include "win/Sync.h"

#include <vector>

struct IDispatch;
struct IUnknown;

namespace quarnet
{

class CConversionTable;

// The class of the component, as its maker's installation registers it.
extern const CLSID CLSID_FlirImageComponent;

class CFlirIRImage : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The component's dispatch ids.
    enum EDispid
    {
        dispidOpenImage = 518,
        dispidSaveImage = 534,
        dispidObjectParameter = 548,
        dispidCameraInfo = 549,
        dispidImageTime = 555,
        dispidSetScale = 567,
        dispidGetScale = 568,
        dispidSelectImage = 575,
        dispidImageCount = 580,
        dispidGetImageSize = 586,
        dispidGetImageString = 598,
        dispidSetImageString = 602,
        dispidPixelTemperature = 609,
        dispidValueMode = 616,
        dispidStringToValues = 630,
        dispidRefresh = -550
    };
    // Indexes of the component's object parameters.
    enum EObjectParameter
    {
        opEmissivity = 0,
        opDistance = 1,
        opReflectedTemperature = 2, // degrees Celsius
        opAtmosphereTemperature = 3,
        opHumidity = 4,
        opTransmission = 5, // 0: the component computes it
        opComputedTransmission = 6,
        opExtOptTemperature = 7,
        opExtOptTransmission = 8
    };
    static constexpr int kLevels = 256;

    // Creates the component; without it every operation answers as documented for that case.
    CFlirIRImage();

    bool HasComponent() const { return m_dispatch != nullptr; }

    // Opens the image of "path" or "path,index" (index from 0) and fetches its levels and scales.
    BOOL Open(const CString& path);
    // Puts the image back and lets the component write the file; TRUE when it did.
    BOOL Save(const CString& path);
    // TRUE when the file holds exactly one image the component can open.
    BOOL IsSupported(const CString& path);
    int GetImageCount(const CString& path);
    CString GetCameraName();
    CString GetSerialNumber();
    // The image time as an OLE date (UTC); 0 without a component.
    double GetTimestamp();
    // The camera's full range in degrees Celsius; TRUE when maximum > minimum.
    BOOL GetFullRange(double* minimum, double* maximum);
    // Sends the value unless it equals the current one within 1e-5; the value it had before.
    double SetObjectParameter(int index, double value);
    double GetObjectParameter(int index);
    void SetValueMode(int mode);
    // Level and temperature pairs (degrees Celsius) of every level a pixel falls on, added to the
    // table as the component answers them.
    void FillConversionTable(CConversionTable& table);
    // Sends the scale (degrees Celsius) and keeps it as the image's scale.
    void SetScale(double minimum, double maximum);

    const CString& GetPath() const { return m_path; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    double GetScaleMin() const { return m_scaleMin; }
    double GetScaleMax() const { return m_scaleMax; }
    double GetLevelScaleMin() const { return m_levelScaleMin; }
    double GetLevelScaleMax() const { return m_levelScaleMax; }
    // The levels (0 to 255), width x height, row by row from the top.
    const std::vector<float>& GetValues() const { return m_values; }
    const _bstr_t& GetImageString() const { return m_imageString; }
    // The pixel recorded for a level; (-1, -1) when no pixel falls on it.
    void GetLevelPixel(int level, int* column, int* row) const;

    // Holds an instance's lock for a scope (re-entrant).
    class Lock
    {
    public:
        explicit Lock(CFlirIRImage& image) : m_section(&image.m_lock) { EnterCriticalSection(m_section); }
        ~Lock() { LeaveCriticalSection(m_section); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CRITICAL_SECTION* m_section;
    };

    // Levels from raw values (what Open does after fetching them); public for the tests of the
    // reduction itself.
    void NormalizeValues();
    void SetValuesForTests(int width, int height, std::vector<float> values, double levelScaleMin,
                           double levelScaleMax);

protected:
    ~CFlirIRImage() override;

private:
    CFlirIRImage(const CFlirIRImage&) = delete;
    CFlirIRImage& operator=(const CFlirIRImage&) = delete;

    bool OpenImage(const CString& fileName);
    void SelectImage(int number);
    void PutObjectParameter(int index, double value);
    void FetchImageString();
    void FetchValues();
    void GetScale(double* minimum, double* maximum);
    CString GetCameraInfo(int index);

    CRITICAL_SECTION m_lock;
    IDispatch* m_dispatch = nullptr;
    IUnknown* m_unknown = nullptr;
    CString m_path;
    short m_width = 0;
    short m_height = 0;
    double m_scaleMin = 0;
    double m_scaleMax = 0;
    double m_levelScaleMin = 0;
    double m_levelScaleMax = 0;
    std::vector<float> m_values;
    _bstr_t m_imageString;
    int m_valueMode = -1; // nothing sent yet
    int m_levelPixels[kLevels][2];
};

} // namespace quarnet
