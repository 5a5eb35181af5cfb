#pragma once
// The subtraction filter subtracts a reference thermogram, the subtrahend, from the temperatures
// of the image, pixel by pixel, so that the image then holds temperature differences. The
// subtrahend is a file chosen by the user (one for the whole image, or one per image of a
// composite thermogram) or an image that the automation attaches to a live frame. It lives only in
// the document's image chain, right after the emissivity correction. Subtrahends of another size
// are aligned at the top-left corner; only the overlap is subtracted.

#include "basalt/PlainPersist.h"
#include "korvalis/filters/AnaFilter.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CWnd;

namespace quarnet
{
// One subtrahend: source 2 names the file image_path; -1 (and any other value) none.
class SubtractParams : public PlainPersist
{
public:
    static constexpr int kSourceNone = -1;
    static constexpr int kSourceFile = 2;

    int source = kSourceNone;
    CString image_path;

    // Whether the record names a file.
    bool NamesFile() const { return source == kSourceFile && !image_path.IsEmpty(); }
    bool operator==(const SubtractParams& other) const
    {
        return source == other.source && image_path == other.image_path;
    }

    // "source", "image_path"
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Back to the defaults, then the record's keys.
    void Load(IIStream* stream) override;
};

// The subtrahends of the filter: common for the whole image; while its source is -1 the
// per-image records apply instead (element i for image i of a composite thermogram).
class CompositeSubtractParams : public PlainPersist
{
public:
    SubtractParams common;
    std::vector<SubtractParams> individual;

    // The records that name the subtrahends in force: individual when common's source is -1,
    // else common alone.
    std::vector<const SubtractParams*> RecordsInForce() const;
    bool operator==(const CompositeSubtractParams& other) const
    {
        return common == other.common && individual == other.individual;
    }

    // "common", then "individual" once per element
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
};

class AnaFilterSubtraction : public AnaFilter
{
public:
    static constexpr int kTypeId = 10;

    class ClassInfo;

    explicit AnaFilterSubtraction(const AnaFilter::ClassInfo* info);
    // Takes the files of the parameters at once (failures are not reported).
    AnaFilterSubtraction(const AnaFilter::ClassInfo* info, const CompositeSubtractParams& params);
    // Gives back the files it holds.
    ~AnaFilterSubtraction() override;

    const CompositeSubtractParams& GetParams() const { return m_params; }
    // Moves the uses from the current files to those of params and tells the observers. On failure
    // the current files are taken again, the parameters stay and error (when given) says why.
    bool SetParams(const CompositeSubtractParams& params, CString* error);
    // Takes (acquire) or gives back the files params names; stops at the first that cannot be
    // loaded. Without a document there is nothing to take and the answer is true.
    bool UpdateSubtrahendUse(const CompositeSubtractParams& params, bool acquire, CString* error);
    // The subtrahend for the thermogram as a whole (index -1, record common) or for its image
    // index: the frame's in-memory image when the automation attached one, else the record's file.
    CRefcountPtr<CThermo> GetSubtrahend(const CThermo* thermo, int index, const SubtractParams& record);
    // Whether the last acquisition took at least one file and none failed.
    bool IsLoaded() const { return m_loaded; }

    int GetMargin() const override { return 0; }
    bool ChangesTemperatureScale() const override { return m_loaded; }
    CString GetName() const override;
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    bool RefersToObject(int /*mode*/, const ObjectMeasurementKey* /*id*/) const override { return false; }
    // Gives back the current files, reads the record from the defaults, then takes the files; a
    // file that cannot be loaded goes to the system log and the filter keeps its parameters.
    void Load(IIStream* stream) override;
    // "params"
    void SaveValues(IOStream* stream) const override;
    // "params", and of older records "frame", "template" and "apply_filters".
    bool LoadValue(IIStream* stream, const CString& key) override;

    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;

private:
    // One subtrahend with the rectangle of the image it applies to (the overlap of both).
    struct Placement;
    std::vector<Placement> FindPlacements(const CThermo* thermo, int width, int height);
    // Gives back the files of the parameters when the last acquisition took them all.
    void ReleaseHeld();

    CompositeSubtractParams m_params;
    bool m_loaded = false;
    // The last acquisition completed: the filter holds one use of each file its parameters name.
    bool m_holding = false;
};

class AnaFilterSubtraction::ClassInfo : public AnaFilter::ClassInfo
{
public:
    static ClassInfo& Instance();

    int GetTypeId() const override { return kTypeId; }
    int GetPriority() const override { return 900; }
    CString GetTag() const override { return "filter_subtraction"; }
    // "S0162" "Subtraction", command 1005.
    void GetMenuItem(CMenu* menu, CString& textKey, CString& caption, UINT_PTR& command, UINT& flags) const override;
    CRefcountPtr<AnaFilter> CreateByCommand(CWnd* parent, const CPoint* position, FilterOutsideAccess* access,
                                            UINT command) const override;
    // The image chain only.
    bool IsApplicable(const AnaObject* object) const override { return object == nullptr; }
    // Modifiable in the filter-list dialog, never added from it.
    bool IsOffered(int place) const override { return place == 0; }
    // Without a parent: default parameters. With one: the subtraction dialog on the defaults; a
    // filter holding the chosen files when confirmed, else null.
    CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position, FilterOutsideAccess* access) const override;
};

// The dialog of the filter's Create and Edit: edits params and answers IDOK or IDCANCEL. The
// document layer installs it; without one Create and Edit answer cancelled.
using SubtractionDialogRunner = INT_PTR (*)(CWnd* parent, CompositeSubtractParams& params);
void SetSubtractionDialogRunner(SubtractionDialogRunner runner);

// Whether the file is one image the program reads; when not, a message box shows the path and
// why, and the answer is false.
bool CheckSingleImageFile(const CString& path);
// The text saying that a file is not a single image or is corrupted.
CString NotSingleImageText();
} // namespace quarnet
