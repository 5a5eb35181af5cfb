#pragma once
// The commands of the thermogram view: the image commands of the main menu and of the view's two
// context menus (the image menu and the object menu). The target adds the image-level items to
// those context menus and remembers the last command chosen from each of them, which becomes the
// menu's default item and the command a double-click runs.

#include "afx/CmdTarget.h"
#include "win/Geometry.h"
#include "win/String.h"

class CMenu;
class CView;

namespace quarnet
{
class AnaObject;
class CDynamicEmissivity;
struct CKaloVisualLayerInfo;
class CThermo;
class ThermoDoc;
class ThermoView;

// Command ids the view's target answers.
enum ThermoCommandId : UINT
{
    ID_THERMO_IMAGE_INFO = 110,
    ID_THERMO_OPEN_COLLECTION = 111,
    ID_THERMO_SAVE_COLLECTION = 114,
    ID_THERMO_LOAD_EMISSIVITY_MAP = 118,
    ID_THERMO_SAVE_EMISSIVITY_MAP = 119,
    ID_THERMO_PIXEL_TEMPERATURE = 1032,
    ID_THERMO_PIXEL_OBJECT_SIGNAL = 1033,
    ID_THERMO_PIXEL_DIGITAL_COUNTS = 1034,
    ID_THERMO_OBJECT_COMMAND_FIRST = 1015,
    ID_THERMO_OBJECT_COMMAND_LAST = 1020,
    ID_THERMO_UNDO = 32788,
    ID_THERMO_NEXT_FRAME = 32857,
    ID_THERMO_PREVIOUS_FRAME = 32858,
    ID_THERMO_EDIT_SEQUENCE = 32859,
    ID_THERMO_EXPORT = 32910,
    ID_THERMO_SUBTRACTION = 33004,
    ID_THERMO_FILTERS = 33005,
    ID_THERMO_COMPENSATE = 33006,
    ID_THERMO_TEMPERATURE_OFFSET = 33007,
    ID_THERMO_AVERAGING_1 = 33008,
    ID_THERMO_AVERAGING_3 = 33009,
    ID_THERMO_AVERAGING_5 = 33010,
    ID_THERMO_ALARM_RANGE = 33011,
    ID_THERMO_REDO = 33026,
    ID_THERMO_RECORD_SOUND = 33094,
    ID_THERMO_PLAY_SOUND = 33095,
    ID_THERMO_HIDE_SHOW_OBJECTS = 33102,
    ID_THERMO_EXPORT_PNG = 33238,
    ID_THERMO_EXPORT_JPEG = 33239,
    ID_THERMO_EXPORT_AVI = 33240,
    ID_THERMO_EXPORT_ASCII = 33248,
    ID_THERMO_EXPORT_CSV = 33249,
    ID_THERMO_EXPORT_NATIVE = 33262,
    ID_THERMO_AGGREGATE = 33263,
    ID_THERMO_RANGE_OF_INTEREST = 33269,
    ID_THERMO_UNGROUP = 33274,
    ID_THERMO_ZOOM_IN = 33276,
    ID_THERMO_ZOOM_OUT = 33277,
    ID_THERMO_FIT_TO_WINDOW = 33278,
    ID_THERMO_STANDARD_ZOOM = 33279,
    ID_THERMO_REFERENCE_TEMPERATURE = 33280,
    ID_THERMO_ROTATE_RIGHT = 33307,
    ID_THERMO_ROTATE_LEFT = 33308,
    ID_THERMO_ORIGINAL_ORIENTATION = 33309,
    ID_THERMO_FLIP_HORIZONTAL = 33310,
    ID_THERMO_FLIP_VERTICAL = 33311,
    ID_THERMO_COPY_WITH_DETAILS = 33314,
    ID_THERMO_SEQUENCE_STATISTICS = 33432,
    ID_THERMO_ADAPTIVE_EMISSIVITY = 33456,
    ID_THERMO_FUSION = 33463,
    ID_THERMO_EXPORT_MATLAB = 33483,
    ID_THERMO_DEW_POINT = 33488,
    ID_THERMO_HOT_COLD_SPOTS = 33519,
    ID_THERMO_HOTTEST_SPOT = 33531,
    ID_THERMO_SAVE_IMAGE_AS = 33548,
    ID_THERMO_SAVE_CHANGES = 33549,
    ID_THERMO_CHANGE_CALIBRATION = 33567,
    ID_THERMO_EXPORT_BINARY = 33568,
    ID_THERMO_NOTATIONS_SET = 33641,
    ID_THERMO_3D_VIEW = 33646,
    ID_THERMO_AUTO_SCROLL = 33647,
    ID_THERMO_PRINT_DIRECT = 57607,
    ID_THERMO_PRINT = 57609
};

class ThermoCommandTarget : public CCmdTarget
{
public:
    // The starting value of both remembered ids: Compensate Temperature.
    static constexpr UINT kDefaultMenuCommand = ID_THERMO_COMPENSATE;

    // Reads "LastObjectMenuCommand" and "LastImageMenuCommand" from the program's settings.
    explicit ThermoCommandTarget(CView* view);
    // Writes both ids back.
    ~ThermoCommandTarget() override;

    CView* GetView() const { return m_view; }
    ThermoDoc* GetDocument() const;

    // The last command chosen from the object menu and from the image menu; the select tool makes
    // them the default items and posts them on a double-click.
    UINT GetLastObjectMenuCommand() const { return m_lastObjectMenuCommand; }
    UINT GetLastImageMenuCommand() const { return m_lastImageMenuCommand; }
    void SetLastObjectMenuCommand(UINT id) { m_lastObjectMenuCommand = id; }
    void SetLastImageMenuCommand(UINT id) { m_lastImageMenuCommand = id; }

    // Inserts the image-level items into the context menu (popup 0 of resource 125 for the image,
    // popup 16 for an object) after the item idAfter (0: at the top); menuResource is the whole
    // loaded resource whose popup 20 gives the averaging items; object is the active object or null.
    static void AddContextMenuCommands(ThermoDoc* document, CMenu* menu, CMenu* menuResource, UINT idAfter,
                                       AnaObject* object);
    // The "Pixel Value" popup and a separator above it at position, only without an object and when
    // the image offers at least two pixel kinds.
    static void AddPixelValueMenu(ThermoDoc* document, AnaObject* object, CMenu* menu, int position);

    // The command a double-click runs: the image's remembered command, or for an object the
    // object's default command seeded with the remembered object command.
    UINT GetDefaultCommand(AnaObject* object) const;
    // Posts that command to the view as a command message; a command nothing handles does nothing.
    bool PostDefaultCommand(AnaObject* object) const;

    // Where Record Sound saves: the document's sound path, or (when that is empty or the image file
    // itself) the image path with the extension "wav".
    static CString GetSoundTargetPath(ThermoDoc* document);

    DECLARE_MESSAGE_MAP()

private:
    ThermoView* GetThermoView() const;
    CThermo* GetThermo() const;
    AnaObject* GetActiveObject() const;
    int GetFrameCount() const;
    bool IsNoneOrMeasurable() const;
    void RememberBoth(UINT id);

    // Hand-overs to the document's analysis state.
    static void AddVisualLayerUndo(ThermoDoc* document, const CKaloVisualLayerInfo& before);
    void EditDewPoint(ThermoDoc* document);
    // Runs the adaptive-emissivity settings for the object (null: the image), starting from the
    // target's present adaptive emissivity, and applies what is confirmed.
    void EditDynamicEmissivity(ThermoDoc* document, AnaObject* object);
    // The object's (null: the image's) emissivity correction takes an adaptive emissivity over
    // the component (with undo).
    static void ApplyDynamicEmissivity(ThermoDoc* document, AnaObject* object, CDynamicEmissivity* component);

    afx_msg void OnSaveChanges();
    afx_msg void OnUpdateSaveChanges(CCmdUI* ui);
    afx_msg void OnSaveImageAs();
    afx_msg void OnUpdateSaveImageAs(CCmdUI* ui);
    afx_msg void OnUpdateAnalysisMode(CCmdUI* ui);
    afx_msg void OnUndo();
    afx_msg void OnUpdateUndo(CCmdUI* ui);
    afx_msg void OnRedo();
    afx_msg void OnUpdateRedo(CCmdUI* ui);
    afx_msg void OnCopyWithDetails();
    afx_msg BOOL OnExport(UINT id);
    afx_msg void OnZoom(UINT id);
    afx_msg void OnUpdateZoom(CCmdUI* ui);
    afx_msg void OnAutoScroll();
    afx_msg void OnUpdateAutoScroll(CCmdUI* ui);
    afx_msg void OnTransform(UINT id);
    afx_msg void OnUpdateOriginalOrientation(CCmdUI* ui);
    afx_msg void OnFusion();
    afx_msg void OnUpdateFusion(CCmdUI* ui);
    afx_msg void OnImageInfo();
    afx_msg void On3DView();
    afx_msg void OnUpdate3DView(CCmdUI* ui);
    afx_msg void OnPlaySound();
    afx_msg void OnUpdatePlaySound(CCmdUI* ui);
    afx_msg void OnRecordSound();
    afx_msg void OnNextFrame();
    afx_msg void OnUpdateNextFrame(CCmdUI* ui);
    afx_msg void OnPreviousFrame();
    afx_msg void OnUpdatePreviousFrame(CCmdUI* ui);
    afx_msg void OnEditSequence();
    afx_msg void OnAggregate();
    afx_msg void OnUpdateAggregate(CCmdUI* ui);
    afx_msg void OnExportNative();
    afx_msg void OnUpdateExportNative(CCmdUI* ui);
    afx_msg void OnExportImages(UINT id);
    afx_msg void OnUpdateExportMatlab(CCmdUI* ui);
    afx_msg void OnExportAvi();
    afx_msg void OnSequenceStatistics();
    afx_msg void OnUpdateSequenceStatistics(CCmdUI* ui);
    afx_msg void OnCompensate();
    afx_msg void OnUpdateCompensate(CCmdUI* ui);
    afx_msg void OnTemperatureOffset();
    afx_msg void OnUpdateNoneOrMeasurable(CCmdUI* ui);
    afx_msg void OnAveraging(UINT id);
    afx_msg void OnUpdateAveraging(CCmdUI* ui);
    afx_msg void OnFilters();
    afx_msg void OnSubtraction();
    afx_msg void OnChangeCalibration();
    afx_msg void OnUpdateChangeCalibration(CCmdUI* ui);
    afx_msg void OnReferenceTemperature();
    afx_msg void OnDewPoint();
    afx_msg void OnUpdateTemperatureSupported(CCmdUI* ui);
    afx_msg void OnRangeOfInterest();
    afx_msg void OnUpdateRangeOfInterest(CCmdUI* ui);
    afx_msg void OnAlarmRange();
    afx_msg void OnUpdateAlarmRange(CCmdUI* ui);
    afx_msg void OnAdaptiveEmissivity();
    afx_msg void OnUpdateAdaptiveEmissivity(CCmdUI* ui);
    afx_msg void OnLoadEmissivityMap();
    afx_msg void OnUpdateLoadEmissivityMap(CCmdUI* ui);
    afx_msg void OnSaveEmissivityMap();
    afx_msg void OnUpdateSaveEmissivityMap(CCmdUI* ui);
    afx_msg void OnHottestSpot();
    afx_msg void OnUpdateHottestSpot(CCmdUI* ui);
    afx_msg void OnHotColdSpots();
    afx_msg void OnHideShowObjects();
    afx_msg void OnOpenCollection();
    afx_msg void OnSaveCollection();
    afx_msg void OnNotationsSet();
    afx_msg void OnUpdateNotationsSet(CCmdUI* ui);
    afx_msg void OnPixelValue(UINT id);
    afx_msg void OnUpdatePixelValue(CCmdUI* ui);
    afx_msg void OnObjectCommand(UINT id);

    CView* m_view;
    UINT m_lastObjectMenuCommand = kDefaultMenuCommand;
    UINT m_lastImageMenuCommand = kDefaultMenuCommand;
};
} // namespace quarnet
