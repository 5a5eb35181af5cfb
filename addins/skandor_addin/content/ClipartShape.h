#pragma once
// Report cliparts inside a document: a shape of the word processor (inline or floating) that holds
// a clipart control, and the traversal that visits every clipart of a range in a fixed order (the
// inline ones in document order, then the floating shapes in the order of the range's shapes, each
// shape's text box before its group members, depth first) to count, find, collect, fill or clear
// them. Word's failures outside reading a shape's control raise COM errors to the caller.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{
class CReportClipartTraits;
class IComNativeReportClipart;
class IReportFrameData;

// The ProgID of the clipart class as registered; raises the failure when it is not registered.
CString GetClipartClassName();

class CClipartShape : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static CRefcountPtr<CClipartShape> FromInlineShape(IDispatch* inlineShape);
    static CRefcountPtr<CClipartShape> FromShape(IDispatch* shape);

    // The clipart control of the shape; false (no error) when the shape holds none.
    bool GetControl(IComNativeReportClipart*& clipart) const;
    void Delete();
    // The shape's size in points, as the word processor gives it.
    void GetSize(float& width, float& height) const;
    // Where the shape stands on the screen in the window, in pixels; its width and height are its
    // size at the window's zoom. Any out may be null.
    void GetScreenRect(IDispatch* window, long* left, long* top, long* width, long* height) const;
    bool IsInline() const { return m_inline; }
    IDispatch* GetWordShape() const { return m_shape; }

private:
    CClipartShape(IDispatch* shape, bool isInline) : m_shape(shape), m_inline(isInline) {}
    CComPtr<IDispatch> m_shape;
    bool m_inline;
};

// An operation on cliparts: nonzero goes on, zero stops the traversal.
class IClipartEnumerator
{
public:
    virtual ~IClipartEnumerator() = default;
    virtual int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) = 0;
};

class CReportClipartCounter : public IClipartEnumerator
{
public:
    explicit CReportClipartCounter(const CString& clipartId) : m_id(clipartId) {}
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;
    int GetCount() const { return m_count; }

private:
    CString m_id;
    int m_count = 0;
};

// The first clipart of the id and image index (any for -1).
class CReportClipartFinder : public IClipartEnumerator
{
public:
    CReportClipartFinder(const CString& clipartId, int imageIndex) : m_id(clipartId), m_imageIndex(imageIndex) {}
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;
    IComNativeReportClipart* GetFound() const { return m_found; }

private:
    CString m_id;
    int m_imageIndex;
    IComNativeReportClipart* m_found = nullptr;
};

class CReportClipartMultiFinder : public IClipartEnumerator
{
public:
    CReportClipartMultiFinder(const CString& clipartId, int imageIndex) : m_id(clipartId), m_imageIndex(imageIndex) {}
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;
    std::vector<IComNativeReportClipart*>& GetFound() { return m_found; }

private:
    CString m_id;
    int m_imageIndex;
    std::vector<IComNativeReportClipart*> m_found;
};

// What both fillers share: the frame's data and how often each kind and image index was filled.
class CReportClipartFillerBase : public IClipartEnumerator
{
public:
    explicit CReportClipartFillerBase(IReportFrameData* frameData);
    ~CReportClipartFillerBase() override;
    // The count of the pair so far; the pair counts one more afterwards.
    int NextOccurrence(const CString& clipartId, int imageIndex);

protected:
    // Asks the frame data for the picture at the shape's size and gives the clipart its frame.
    void Fill(const CString& frameId, int imageIndex, IComNativeReportClipart* clipart, CClipartShape* shape);

private:
    CRefcountPtr<IReportFrameData> m_frameData;
    std::map<std::pair<std::string, int>, int> m_occurrences;
};

// Fills the cliparts of one image index with the frame.
class CReportClipartSingleFiller : public CReportClipartFillerBase
{
public:
    CReportClipartSingleFiller(const CString& frameId, int imageIndex, IReportFrameData* frameData)
        : CReportClipartFillerBase(frameData), m_frameId(frameId), m_imageIndex(imageIndex)
    {
    }
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;

private:
    CString m_frameId;
    int m_imageIndex;
};

// Fills every clipart with the frame id of its image index (the empty id past the list).
class CReportClipartMultiFiller : public CReportClipartFillerBase
{
public:
    CReportClipartMultiFiller(std::vector<CString> frameIds, IReportFrameData* frameData)
        : CReportClipartFillerBase(frameData), m_frameIds(std::move(frameIds))
    {
    }
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;

private:
    std::vector<CString> m_frameIds;
};

class CReportClipartCleaner : public IClipartEnumerator
{
public:
    int OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape) override;
};

// False when the operation stopped the traversal.
bool TraverseCliparts(IDispatch* range, IClipartEnumerator& operation);
int CountCliparts(IDispatch* range, const CString& clipartId);
// The native references handed out keep the control no longer than the document holds it.
bool FindClipart(IDispatch* range, const CString& clipartId, int imageIndex, IComNativeReportClipart*& clipart);
bool FindCliparts(IDispatch* range, const CString& clipartId, int imageIndex,
                  std::vector<IComNativeReportClipart*>& cliparts);
void ClearCliparts(IDispatch* range);
// A new inline clipart with the traits in place of the range.
CComPtr<IDispatch> InsertClipartShape(IDispatch* range, const CReportClipartTraits& traits);
bool IsClipartInlineShape(IDispatch* inlineShape);
bool IsClipartShape(IDispatch* shape);
} // namespace quarnet
