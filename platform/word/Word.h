#pragma once
// The word processor's automation objects over real .docx documents: the application, its
// documents and what is inside them, each an IDispatch object addressed by dispatch id as the
// word processor's own type library numbers its members. One application runs per process.
//
// Which version the application reports is a setting: the value "Version" under
// HKEY_CURRENT_USER\Software\quarnet\WordProcessor (default "16.0"); an empty value means no
// word processor is installed, and the application cannot be made.

#include "com/Dispatch.h"

namespace quarnet::word
{
// The process's application (made on first use); REGDB_E_CLASSNOTREG when the setting says no
// word processor is installed.
HRESULT GetApplication(IDispatch** application);
// The version text the application reports ("16.0"); empty when none is installed.
CString InstalledVersion();
// The handle of the window behind a Window object, or of a Document's window; null for
// anything else.
HWND WindowHandleOf(IDispatch* windowOrDocument);
// How many edits of its text a Document keeps for undoing (UndoClear empties the list); -1 for
// anything that is no document.
long UndoEntryCount(IDispatch* document);
// How many documents are alive in this process: the open ones, and closed ones that an object of
// them still held by someone keeps. Lets a caller check that what it closed has gone.
long LiveDocumentCount();

namespace dispid
{
// Application
constexpr DISPID AppName = 0, AppWindows = 2, AppActiveDocument = 3, AppActiveWindow = 4, AppSelection = 5,
                 AppDocuments = 6, AppVisible = 23, AppVersion = 24, AppScreenUpdating = 26, AppDisplayAlerts = 94,
                 AppOptions = 93, AppIsObjectValid = 365, AppCOMAddIns = 376, AppRun = 449, AppQuit = 1105;
// COMAddIns and COMAddIn (the Office library's numbering)
constexpr DISPID AddInsItem = 0, AddInsCount = 1, AddInsUpdate = 2;
constexpr DISPID AddInDescription = 0, AddInProgId = 3, AddInConnect = 6, AddInObject = 7;
// Documents
constexpr DISPID DocsItem = 0, DocsCount = 2, DocsAdd = 14, DocsOpen = 19;
// Document
constexpr DISPID DocName = 0, DocCustomProperties = 2, DocPath = 3, DocBookmarks = 4, DocTables = 6, DocType = 10,
                 DocSections = 15, DocFields = 20, DocFullName = 28, DocSaved = 40, DocContent = 41, DocShapes = 62,
                 DocActiveWindow = 52, DocStoryRanges = 55, DocInlineShapes = 78, DocSaveAs = 102, DocRepaginate = 103,
                 DocUndoClear = 254, DocClose = 1105, DocRange = 2000;
// Bookmarks and Bookmark
constexpr DISPID BookmarksItem = 0, BookmarksCount = 2, BookmarksAdd = 5, BookmarksExists = 6;
constexpr DISPID BookmarkName = 0, BookmarkRange = 3, BookmarkDelete = 11;
// Sections and Section
constexpr DISPID SectionsItem = 0, SectionsCount = 2, SectionsFirst = 3, SectionsLast = 4;
constexpr DISPID SectionRange = 0, SectionIndex = 102, SectionStartKind = 1200;
// Range
constexpr DISPID RangeText = 0, RangeFormattedText = 2, RangeStart = 3, RangeEnd = 4, RangeFont = 5, RangeTables = 50,
                 RangeCells = 57, RangeSections = 58, RangeFields = 64, RangeCollapse = 101, RangeInsertBefore = 102,
                 RangeInsertAfter = 104, RangeInsertBreak = 122, RangeDelete = 128, RangeInlineShapes = 319,
                 RangeNextStoryRange = 151, RangeShapeRange = 311, RangeEnhMetaFileBits = 317, RangeDocument = 409,
                 RangeApplication = 1000, RangeSelect = 0xFFFF;
// StoryRanges (by WdStoryType: 1 the main text, 5 the text boxes) and Options
constexpr DISPID StoryRangesItem = 0, StoryRangesCount = 2;
constexpr DISPID OptionsDefaultFilePath = 400;
// Selection: the members it shares with Range keep the Range's numbers.
constexpr DISPID SelRange = 400, SelDocument = 1003, SelInlineShapes = 411, SelCut = 119, SelPaste = 121,
                 SelWholeStory = 524, SelGoTo = 173;
// Window, View and Zoom
constexpr DISPID WindowCaption = 0, WindowDocument = 2, WindowSelection = 4, WindowView = 14, WindowVisible = 36,
                 WindowGetPoint = 112;
constexpr DISPID ViewZoom = 10;
constexpr DISPID ZoomPercentage = 0;
// Font
constexpr DISPID FontBold = 130, FontColor = 159;
// Fields and Field
constexpr DISPID FieldsItem = 0, FieldsCount = 1, FieldsAdd = 105, FieldsUpdate = 101;
constexpr DISPID FieldCode = 0, FieldType = 1, FieldLocked = 2, FieldResult = 4, FieldData = 5, FieldIndex = 6,
                 FieldShowCodes = 9, FieldUpdate = 101, FieldDelete = 107;
// Tables, Table, Rows, Row, Columns, Cells, Cell
constexpr DISPID TablesItem = 0, TablesCount = 2, TablesAdd = 200;
constexpr DISPID TableRange = 0, TableNestingLevel = 108, TableCell = 17, TableDelete = 9, TableColumns = 100,
                 TableRows = 101, TableUniform = 105, TableTables = 107, TablePreferredWidth = 111,
                 TablePreferredWidthType = 112, TableParent = 1002, TableBorders = 1100;
constexpr DISPID BordersInsideColorIndex = 10, BordersOutsideColorIndex = 11;
constexpr DISPID RowsItem = 0, RowsCount = 2, RowsFirst = 10, RowsLast = 11, RowsAdd = 100;
constexpr DISPID RowRange = 0, RowHeadingFormat = 5, RowIndex = 7, RowIsFirst = 11, RowIsLast = 12, RowCells = 100,
                 RowDelete = 200;
constexpr DISPID ColumnsItem = 0, ColumnsCount = 2, ColumnsAdd = 5, ColumnsFirst = 100, ColumnsLast = 101;
constexpr DISPID ColumnCells = 100, ColumnPreferredWidth = 106, ColumnPreferredWidthType = 107, ColumnDelete = 200;
constexpr DISPID CellsItem = 0, CellsCount = 2, CellsMerge = 204;
constexpr DISPID CellRange = 0, CellRowIndex = 4, CellColumnIndex = 5, CellSplit = 205;
// InlineShapes and InlineShape
constexpr DISPID InlineShapesItem = 0, InlineShapesCount = 1, InlineShapesAddOLEObject = 24;
constexpr DISPID InlineShapeRange = 2, InlineShapeOLEFormat = 5, InlineShapeHeight = 8, InlineShapeWidth = 9,
                 InlineShapeLockAspectRatio = 12, InlineShapeDelete = 102, InlineShapeConvertToShape = 104;
// OLEFormat
constexpr DISPID OLEFormatClassType = 2, OLEFormatObject = 14;
// Shapes, Shape, TextFrame (a ShapeRange answers Count and Item as Shapes do)
constexpr DISPID ShapesItem = 0, ShapesCount = 2, ShapesAddTextbox = 17, ShapesRange = 20, ShapesSelectAll = 22,
                 ShapeRangeGroup = 200;
constexpr DISPID ShapeDelete = 11, ShapeHeight = 109, ShapeLeft = 111, ShapeTop = 125, ShapeTextFrame = 121,
                 ShapeWidth = 128, ShapeGroupItems = 144, ShapeOLEFormat = 500;
constexpr DISPID TextFrameHasText = 5008, TextFrameTextRange = 1001;
constexpr DISPID GroupItemsItem = 0, GroupItemsCount = 2;
// CommandBars, CommandBar, CommandBarControls and CommandBarControl (buttons and popups)
constexpr DISPID AppCommandBars = 87;
constexpr DISPID CommandBarsItem = 0, CommandBarsCount = 1, CommandBarsAdd = 2;
constexpr DISPID CommandBarName = 1, CommandBarVisible = 2, CommandBarProtection = 3, CommandBarControls = 4,
                 CommandBarDelete = 5, CommandBarPosition = 6;
constexpr DISPID CommandBarControlsItem = 0, CommandBarControlsCount = 1, CommandBarControlsAdd = 2;
constexpr DISPID ControlCaption = 1, ControlTag = 2, ControlStyle = 3, ControlFaceId = 4, ControlVisible = 5,
                 ControlType = 6, ControlDelete = 7, ControlControls = 8, ControlExecute = 9, ControlBeginGroup = 10,
                 ControlTooltipText = 11, ControlOnAction = 12, ControlParameter = 13, ControlId = 14;
// A button's picture and its mask (white where transparent), as pictures (IPictureDisp).
constexpr DISPID ControlPicture = 15, ControlMask = 16;
// DocumentProperties and DocumentProperty (the Office library's numbering)
constexpr DISPID PropsItem = 0, PropsCount = 4, PropsAdd = 5;
constexpr DISPID PropValue = 0, PropDelete = 2, PropName = 3, PropType = 6;
} // namespace dispid

// What a preferred width or a colour index answers when its cells disagree (wdUndefined).
constexpr long kUndefined = 9999999;

// WdSaveFormat values SaveAs takes.
enum SaveFormat
{
    kFormatDocument97 = 0,
    kFormatTemplate97 = 1,
    kFormatXmlDocument = 12,
    kFormatXmlTemplate = 14
};
} // namespace quarnet::word
