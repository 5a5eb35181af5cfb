// The names of the automation objects and of their members, for the texts of failed calls: a
// caller's error then says which member of which object failed ("Sections.Item: ...").
#include "word/Objects.h"
#include "word/Word.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace quarnet::word
{
namespace
{
using namespace dispid;

// One row of the table below. It holds just pointers and a number, so the table can be written as
// a flat list of literals; Members turns it into the map that is searched.
struct Member
{
    // Must be spelled, letter for letter, as ObjectName returns it, that is after the suffix is
    // cut and the renaming applied: "CommandBar" is found, "Bar" would not be.
    const char* object;
    // Needs to be unique only among the rows of one object, because the lookup key joins it with
    // the object's name.
    DISPID id;
    // The part after the dot in the finished text. The map keeps this pointer and makes no copy,
    // so it has to be a string literal or something else that lives as long as the map.
    const char* name;
};

// The rows as a map from object name and number to member name. It is built on the first call and
// the same map is returned afterwards; nothing changes it later, so an iterator taken from it
// stays valid from one lookup to the next.
const std::map<std::pair<std::string, DISPID>, const char*>& Members()
{
    // The lambda is called on the spot, which lets a loop fill the map although the map itself is
    // const. The initialisation of a local static runs once, even when several threads arrive here
    // together.
    static const std::map<std::pair<std::string, DISPID>, const char*> members = []
    {
        // A member that should appear by name in error texts needs a row here; without one
        // MemberText falls back to the bare number. The order of rows is free and an object's rows
        // need not stand together, as the late row for CommandBars of Application shows.
        static const Member table[] = {
            {"Application", AppName, "Name"},
            {"Application", AppWindows, "Windows"},
            {"Application", AppActiveDocument, "ActiveDocument"},
            {"Application", AppActiveWindow, "ActiveWindow"},
            {"Application", AppSelection, "Selection"},
            {"Application", AppDocuments, "Documents"},
            {"Application", AppVisible, "Visible"},
            {"Application", AppVersion, "Version"},
            {"Application", AppScreenUpdating, "ScreenUpdating"},
            {"Application", AppDisplayAlerts, "DisplayAlerts"},
            {"Application", AppOptions, "Options"},
            {"Application", AppIsObjectValid, "IsObjectValid"},
            {"Application", AppCOMAddIns, "COMAddIns"},
            {"Application", AppRun, "Run"},
            {"Application", AppQuit, "Quit"},
            {"COMAddIns", AddInsItem, "Item"},
            {"COMAddIns", AddInsCount, "Count"},
            {"COMAddIn", AddInDescription, "Description"},
            {"COMAddIn", AddInProgId, "ProgId"},
            {"COMAddIn", AddInConnect, "Connect"},
            {"COMAddIn", AddInObject, "Object"},
            {"Documents", DocsItem, "Item"},
            {"Documents", DocsCount, "Count"},
            {"Documents", DocsAdd, "Add"},
            {"Documents", DocsOpen, "Open"},
            {"Document", DocName, "Name"},
            {"Document", DocCustomProperties, "CustomProperties"},
            {"Document", DocPath, "Path"},
            {"Document", DocBookmarks, "Bookmarks"},
            {"Document", DocTables, "Tables"},
            {"Document", DocType, "Type"},
            {"Document", DocSections, "Sections"},
            {"Document", DocFields, "Fields"},
            {"Document", DocFullName, "FullName"},
            {"Document", DocSaved, "Saved"},
            {"Document", DocContent, "Content"},
            {"Document", DocShapes, "Shapes"},
            {"Document", DocActiveWindow, "ActiveWindow"},
            {"Document", DocStoryRanges, "StoryRanges"},
            {"Document", DocInlineShapes, "InlineShapes"},
            {"Document", DocSaveAs, "SaveAs"},
            {"Document", DocRepaginate, "Repaginate"},
            {"Document", DocUndoClear, "UndoClear"},
            {"Document", DocClose, "Close"},
            {"Document", DocRange, "Range"},
            {"Bookmarks", BookmarksItem, "Item"},
            {"Bookmarks", BookmarksCount, "Count"},
            {"Bookmarks", BookmarksAdd, "Add"},
            {"Bookmarks", BookmarksExists, "Exists"},
            {"Bookmark", BookmarkName, "Name"},
            {"Bookmark", BookmarkRange, "Range"},
            {"Bookmark", BookmarkDelete, "Delete"},
            {"Sections", SectionsItem, "Item"},
            {"Sections", SectionsCount, "Count"},
            {"Sections", SectionsFirst, "First"},
            {"Sections", SectionsLast, "Last"},
            {"Section", SectionRange, "Range"},
            {"Section", SectionIndex, "Index"},
            {"Section", SectionStartKind, "StartKind"},
            {"Range", RangeText, "Text"},
            {"Range", RangeFormattedText, "FormattedText"},
            {"Range", RangeStart, "Start"},
            {"Range", RangeEnd, "End"},
            {"Range", RangeFont, "Font"},
            {"Range", RangeTables, "Tables"},
            {"Range", RangeCells, "Cells"},
            {"Range", RangeSections, "Sections"},
            {"Range", RangeFields, "Fields"},
            {"Range", RangeCollapse, "Collapse"},
            {"Range", RangeInsertBefore, "InsertBefore"},
            {"Range", RangeInsertAfter, "InsertAfter"},
            {"Range", RangeInsertBreak, "InsertBreak"},
            {"Range", RangeDelete, "Delete"},
            {"Range", RangeInlineShapes, "InlineShapes"},
            {"Range", RangeNextStoryRange, "NextStoryRange"},
            {"Range", RangeShapeRange, "ShapeRange"},
            {"Range", RangeEnhMetaFileBits, "EnhMetaFileBits"},
            {"Range", RangeDocument, "Document"},
            {"Range", RangeApplication, "Application"},
            {"Range", RangeSelect, "Select"},
            {"StoryRanges", StoryRangesItem, "Item"},
            {"StoryRanges", StoryRangesCount, "Count"},
            {"Options", OptionsDefaultFilePath, "DefaultFilePath"},
            {"Selection", SelRange, "Range"},
            {"Selection", SelDocument, "Document"},
            {"Selection", SelInlineShapes, "InlineShapes"},
            {"Selection", SelCut, "Cut"},
            {"Selection", SelPaste, "Paste"},
            {"Selection", SelWholeStory, "WholeStory"},
            {"Selection", SelGoTo, "GoTo"},
            {"Window", WindowCaption, "Caption"},
            {"Window", WindowDocument, "Document"},
            {"Window", WindowSelection, "Selection"},
            {"Window", WindowView, "View"},
            {"Window", WindowVisible, "Visible"},
            {"Window", WindowGetPoint, "GetPoint"},
            {"View", ViewZoom, "Zoom"},
            {"Zoom", ZoomPercentage, "Percentage"},
            {"Font", FontBold, "Bold"},
            {"Font", FontColor, "Color"},
            {"Fields", FieldsItem, "Item"},
            {"Fields", FieldsCount, "Count"},
            {"Fields", FieldsAdd, "Add"},
            {"Fields", FieldsUpdate, "Update"},
            {"Field", FieldCode, "Code"},
            {"Field", FieldType, "Type"},
            {"Field", FieldLocked, "Locked"},
            {"Field", FieldResult, "Result"},
            {"Field", FieldData, "Data"},
            {"Field", FieldIndex, "Index"},
            {"Field", FieldShowCodes, "ShowCodes"},
            {"Field", FieldUpdate, "Update"},
            {"Field", FieldDelete, "Delete"},
            {"Tables", TablesItem, "Item"},
            {"Tables", TablesCount, "Count"},
            {"Tables", TablesAdd, "Add"},
            {"Table", TableRange, "Range"},
            {"Table", TableNestingLevel, "NestingLevel"},
            {"Table", TableCell, "Cell"},
            {"Table", TableDelete, "Delete"},
            {"Table", TableColumns, "Columns"},
            {"Table", TableRows, "Rows"},
            {"Table", TableUniform, "Uniform"},
            {"Table", TableTables, "Tables"},
            {"Table", TablePreferredWidth, "PreferredWidth"},
            {"Table", TablePreferredWidthType, "PreferredWidthType"},
            {"Table", TableParent, "Parent"},
            {"Table", TableBorders, "Borders"},
            {"Borders", BordersInsideColorIndex, "InsideColorIndex"},
            {"Borders", BordersOutsideColorIndex, "OutsideColorIndex"},
            {"Rows", RowsItem, "Item"},
            {"Rows", RowsCount, "Count"},
            {"Rows", RowsFirst, "First"},
            {"Rows", RowsLast, "Last"},
            {"Rows", RowsAdd, "Add"},
            {"Row", RowRange, "Range"},
            {"Row", RowHeadingFormat, "HeadingFormat"},
            {"Row", RowIndex, "Index"},
            {"Row", RowIsFirst, "IsFirst"},
            {"Row", RowIsLast, "IsLast"},
            {"Row", RowCells, "Cells"},
            {"Row", RowDelete, "Delete"},
            {"Columns", ColumnsItem, "Item"},
            {"Columns", ColumnsCount, "Count"},
            {"Columns", ColumnsAdd, "Add"},
            {"Columns", ColumnsFirst, "First"},
            {"Columns", ColumnsLast, "Last"},
            {"Column", ColumnCells, "Cells"},
            {"Column", ColumnPreferredWidth, "PreferredWidth"},
            {"Column", ColumnPreferredWidthType, "PreferredWidthType"},
            {"Column", ColumnDelete, "Delete"},
            {"Cells", CellsItem, "Item"},
            {"Cells", CellsCount, "Count"},
            {"Cells", CellsMerge, "Merge"},
            {"Cell", CellRange, "Range"},
            {"Cell", CellRowIndex, "RowIndex"},
            {"Cell", CellColumnIndex, "ColumnIndex"},
            {"Cell", CellSplit, "Split"},
            {"InlineShapes", InlineShapesItem, "Item"},
            {"InlineShapes", InlineShapesCount, "Count"},
            {"InlineShapes", InlineShapesAddOLEObject, "AddOLEObject"},
            {"InlineShape", InlineShapeRange, "Range"},
            {"InlineShape", InlineShapeOLEFormat, "OLEFormat"},
            {"InlineShape", InlineShapeHeight, "Height"},
            {"InlineShape", InlineShapeWidth, "Width"},
            {"InlineShape", InlineShapeLockAspectRatio, "LockAspectRatio"},
            {"InlineShape", InlineShapeDelete, "Delete"},
            {"InlineShape", InlineShapeConvertToShape, "ConvertToShape"},
            {"OLEFormat", OLEFormatClassType, "ClassType"},
            {"OLEFormat", OLEFormatObject, "Object"},
            {"Shapes", ShapesItem, "Item"},
            {"Shapes", ShapesCount, "Count"},
            {"Shapes", ShapesAddTextbox, "AddTextbox"},
            {"Shapes", ShapesSelectAll, "SelectAll"},
            {"Shapes", ShapesRange, "Range"},
            {"Shapes", ShapeRangeGroup, "Group"},
            {"Shape", ShapeDelete, "Delete"},
            {"Shape", ShapeHeight, "Height"},
            {"Shape", ShapeLeft, "Left"},
            {"Shape", ShapeTop, "Top"},
            {"Shape", ShapeTextFrame, "TextFrame"},
            {"Shape", ShapeWidth, "Width"},
            {"Shape", ShapeGroupItems, "GroupItems"},
            {"Shape", ShapeOLEFormat, "OLEFormat"},
            {"TextFrame", TextFrameHasText, "HasText"},
            {"TextFrame", TextFrameTextRange, "TextRange"},
            {"GroupItems", GroupItemsItem, "Item"},
            {"GroupItems", GroupItemsCount, "Count"},
            {"Application", AppCommandBars, "CommandBars"},
            {"CommandBars", CommandBarsItem, "Item"},
            {"CommandBars", CommandBarsCount, "Count"},
            {"CommandBars", CommandBarsAdd, "Add"},
            {"CommandBar", CommandBarName, "Name"},
            {"CommandBar", CommandBarVisible, "Visible"},
            {"CommandBar", CommandBarProtection, "Protection"},
            {"CommandBar", CommandBarControls, "Controls"},
            {"CommandBar", CommandBarDelete, "Delete"},
            {"CommandBar", CommandBarPosition, "Position"},
            {"CommandBarControls", CommandBarControlsItem, "Item"},
            {"CommandBarControls", CommandBarControlsCount, "Count"},
            {"CommandBarControls", CommandBarControlsAdd, "Add"},
            {"CommandBarControl", ControlCaption, "Caption"},
            {"CommandBarControl", ControlTag, "Tag"},
            {"CommandBarControl", ControlStyle, "Style"},
            {"CommandBarControl", ControlFaceId, "FaceId"},
            {"CommandBarControl", ControlVisible, "Visible"},
            {"CommandBarControl", ControlType, "Type"},
            {"CommandBarControl", ControlDelete, "Delete"},
            {"CommandBarControl", ControlControls, "Controls"},
            {"CommandBarControl", ControlExecute, "Execute"},
            {"CommandBarControl", ControlBeginGroup, "BeginGroup"},
            {"CommandBarControl", ControlTooltipText, "TooltipText"},
            {"CommandBarControl", ControlOnAction, "OnAction"},
            {"CommandBarControl", ControlParameter, "Parameter"},
            {"CommandBarControl", ControlId, "Id"},
            {"CommandBarControl", ControlPicture, "Picture"},
            {"CommandBarControl", ControlMask, "Mask"},
            {"DocumentProperties", PropsItem, "Item"},
            {"DocumentProperties", PropsCount, "Count"},
            {"DocumentProperties", PropsAdd, "Add"},
            {"DocumentProperty", PropValue, "Value"},
            {"DocumentProperty", PropDelete, "Delete"},
            {"DocumentProperty", PropName, "Name"},
            {"DocumentProperty", PropType, "Type"},
        };
        std::map<std::pair<std::string, DISPID>, const char*> made;
        // emplace does not overwrite: if two rows had the same object and number, the first would
        // stay and the second be dropped without notice. The key takes its own copy of the object
        // name, while the value remains the literal's pointer.
        for (const Member& m : table)
            made.emplace(std::make_pair(std::string(m.object), m.id), m.name);
        return made;
    }();
    return members;
}

// The word processor's name of the object a class of ours stands for.
std::string ObjectName(const std::type_info& type)
{
    int status = 0;
    // Called without a buffer, __cxa_demangle allocates its result with malloc, so it has to go
    // back through std::free and not delete. The unique_ptr does that on every way out, also when
    // building a string below throws; for a null result it calls nothing.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    // If demangling fails, the raw type name is used, so a caller that is reporting an error still
    // gets some text. The characters are copied here, and the cuts below leave the allocated
    // buffer alone.
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // The last separator is the one that counts: in quarnet::word::RangeObj it stands at 13, and
    // erasing 15 characters leaves RangeObj. An unnamed namespace drops out the same way, and a
    // name without a separator stays whole.
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos)
        name.erase(0, colons + 2);
    // Cuts a closing Obj, so RangeObj becomes Range. Asking for more than three characters keeps
    // the start position from wrapping below zero on short names, and keeps a class called just
    // Obj from ending up with no name.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Obj") == 0)
        name.erase(name.size() - 3);
    // Classes whose short name differs from the one shown in error texts. The keys are in the form
    // left after both cuts above, so this step has to come last. IRibbonControl has no rows in the
    // member table, so its members are reported by number.
    static const std::map<std::string, std::string> renamed = {
        {"AddIns", "COMAddIns"},
        {"AddIn", "COMAddIn"},
        {"Properties", "DocumentProperties"},
        {"Property", "DocumentProperty"},
        {"Bars", "CommandBars"},
        {"Bar", "CommandBar"},
        {"Controls", "CommandBarControls"},
        {"Control", "CommandBarControl"},
        {"RibbonControl", "IRibbonControl"},
    };
    // The whole name has to match, so Control and Controls are kept apart and RibbonControl is not
    // taken for a Control. A name that is not listed is returned as it was cut.
    const auto found = renamed.find(name);
    return found == renamed.end() ? name : found->second;
}
} // namespace

// Builds the subject of an error text from a class and the number of the member called: first the
// object's name, then a lookup under that name, then a second one for the selection, and at last
// the number itself. An unlisted number still gives a text, so callers need no check for a missing
// name.
std::string MemberText(const std::type_info& type, DISPID id)
{
    // Kept apart from the lookup key, because it also heads the returned text whichever lookup
    // succeeds.
    const std::string object = ObjectName(type);
    const auto& members = Members();
    // The selection's own rows are asked first, so a number listed for both objects gets the
    // selection's name for it.
    auto found = members.find({object, id});
    // The selection answers the members it shares with a range by the range's numbers.
    if (found == members.end() && object == "Selection")
        found = members.find({std::string("Range"), id});
    // Only the member name comes from the row found. When RangeText is asked of a selection and no
    // Selection row has that number, the Range row supplies "Text" and the result reads
    // "Selection.Text", not "Range.Text".
    if (found != members.end())
        return object + "." + found->second;
    // The number is printed in decimal with its sign, so an unlisted -4 on Sections reads
    // "Sections member -4".
    return object + " member " + std::to_string(id);
}
} // namespace quarnet::word
