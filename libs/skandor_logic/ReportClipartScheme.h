#pragma once
// The picture placeholders ("cliparts") a provider offers report templates, and the provider's
// policy scheme.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

// Option bits of a clipart that the program gives a meaning.
constexpr DWORD kClipartNoScale = 0x10;          // no temperature scale
constexpr DWORD kClipartPictureInPicture = 0x20; // picture in picture

// What kind of picture a clipart shows and how its placeholder looks. The first colour is the
// placeholder's background, the second its text; the image index is the 0-based index of the
// frame's image the clipart shows. A clipart keeps its own copy, saved with it under its tag.
class CReportClipartTraits : public IRefCounterT<CRefCountMultiThreadModel>, public IPersistentStaticImpl<IPersistent>
{
public:
    static constexpr const char* kPersistId = "report_clipart_traits";

    CReportClipartTraits() = default;
    // Colours are COLORREF values (0x00BBGGRR); the default size is in screen pixels.
    CReportClipartTraits(const CString& id, const CString& caption, const CString& description, COLORREF firstColor,
                         COLORREF secondColor, SIZE defaultSize, DWORD options, DWORD allowedOptions);
    CReportClipartTraits(const CReportClipartTraits& other);
    CReportClipartTraits& operator=(const CReportClipartTraits&) = delete;

    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    void SetId(const CString& id) { m_id = id; }
    int GetImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    void SetOptions(DWORD options) { m_options = options; }

    const CString& GetId() const { return m_id; }
    const CString& GetCaption() const { return m_caption; }
    const CString& GetDescription() const { return m_description; }
    COLORREF GetFirstColor() const { return m_firstColor; }
    COLORREF GetSecondColor() const { return m_secondColor; }
    SIZE GetDefaultSize() const { return m_size; }
    DWORD GetOptions() const { return m_options; }
    DWORD GetAllowedOptions() const { return m_allowed; }

private:
    CString m_id;
    CString m_caption;
    CString m_description;
    COLORREF m_firstColor = 0xFFFFFF;
    COLORREF m_secondColor = 0;
    SIZE m_size{200, 150};
    DWORD m_options = 0;
    DWORD m_allowed = 0;
    int m_imageIndex = 0;
};

class CReportClipartScheme : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Append(CReportClipartTraits* traits);
    const std::vector<CRefcountPtr<CReportClipartTraits>>& GetCliparts() const { return m_cliparts; }
    // The clipart of that id, or null.
    CReportClipartTraits* FindClipartById(const CString& id) const;

    void Save(IOStream* stream) const;
    // Throws on malformed input and leaves the scheme unchanged then.
    void Load(IIStream* stream);
    CString ToText() const;
    bool FromText(const CString& text);

private:
    std::vector<CRefcountPtr<CReportClipartTraits>> m_cliparts;
};

// What a provider allows a report run to do; a provider hands out the logic's own policy.
class CReportPolicyScheme : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static CRefcountPtr<CReportPolicyScheme> Create();

    // Whether frames may be edited in the provider's program, and whether several infrared images
    // may share one report frame.
    bool AllowsFrameEditing() const { return m_frameEditing; }
    bool AllowsSeveralImagesPerFrame() const { return m_severalImages; }

    void Save(IOStream* stream) const;
    void Load(IIStream* stream);
    CString ToText() const;
    bool FromText(const CString& text);

private:
    CReportPolicyScheme() = default;
    bool m_frameEditing = true;
    bool m_severalImages = true;
};
} // namespace quarnet
