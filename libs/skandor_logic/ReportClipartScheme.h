#pragma once
// The picture placeholders ("cliparts") a provider offers report templates, and the provider's
// policy scheme.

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

class CReportClipartTraits : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Colours are COLORREF values (0x00BBGGRR); the default size is in points.
    CReportClipartTraits(const CString& id, const CString& caption, const CString& description, COLORREF firstColor,
                         COLORREF secondColor, SIZE defaultSize, DWORD options, DWORD allowedOptions);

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
    COLORREF m_firstColor;
    COLORREF m_secondColor;
    SIZE m_size;
    DWORD m_options;
    DWORD m_allowed;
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
