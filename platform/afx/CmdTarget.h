/*
 * Lets a class list its handlers in a static table and have messages and commands find them at run
 * time. Each entry macro fills one AFX_MSGMAP_ENTRY, and the begin and end macros wrap the entries
 * in an AFX_MSGMAP that links to the base class's map. An incoming call is packed into an
 * AFX_MSGCALL, matched by kind, code and id along those links, and handed to the entry's function,
 * which casts the target and calls the member. For command-UI queries the extra pointer is a
 * CCmdUI, through which the handler gives its answer.
 */
#pragma once
// CCmdTarget with message maps, and CCmdUI.
//
// A message map is a static table of entries, each naming what it answers (a window message, a command id or
// id range, a control notification, a registered message) and a small function that calls the handler with the
// arguments unpacked from the message. The macros below build those entries; the handler is reached through a
// captureless lambda, so handler signatures are checked by the compiler where the map is written.

#include "afx/Messages.h"
#include "afx/Object.h"
#include "win/String.h"

class CCmdTarget;
class CCmdUI;
class CWnd;

// Everything a handler may need of the message that reached it.
struct AFX_MSGCALL
{
    // OnCmdMsg sets this to WM_COMMAND for whatever it routes, notifications included; the kind of
    // entry searched for is what tells the cases apart.
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;           // command or control id
    int nCode = 0;          // notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
    // The entry's function casts this without a check, so its type must fit the kind: update
    // entries read a CCmdUI*, notify entries an AFX_NOTIFY* that in turn holds the NMHDR*.
    void* pExtra = nullptr; // CCmdUI* for command UI, NMHDR* for notifications
    // Filled by the ON_MESSAGE and ON_REGISTERED_MESSAGE functions. It does not leave OnCmdMsg,
    // whose AFX_MSGCALL is a local; notification handlers answer through AFX_NOTIFY::pResult
    // instead.
    LRESULT result = 0;     // what the handler answers
};

// TRUE means handled and FALSE lets the caller look further. For update entries OnCmdMsg ignores
// this value and goes by CCmdUI::m_bContinueRouting.
typedef BOOL (*AFX_PMSGCALL)(CCmdTarget* target, AFX_MSGCALL& call);

// The kind is compared before anything else, so one id can have both a command entry and an update
// entry in the same map without either hiding the other.
enum AfxEntryKind : UINT
{
    AfxEntryMessage,    // a window message (nMessage)
    AfxEntryRegistered, // a registered message (*pRegistered)
    AfxEntryCommand,    // WM_COMMAND with notification code nCode from ids nID..nLastID
    AfxEntryUpdateUI,   // command UI for ids nID..nLastID
    AfxEntryNotify,     // WM_NOTIFY with code nCode from ids nID..nLastID
};

// The macros fill this by position, so a change in the order or number of fields must be made in
// each entry macro, in the terminator of END_MESSAGE_MAP and in CCmdTarget's own empty table.
struct AFX_MSGMAP_ENTRY
{
    AfxEntryKind kind;
    UINT nMessage;
    // For notify entries this is the bare notification code, without WM_NOTIFY in the high word;
    // matching looks at the low word only.
    int nCode;
    UINT nID;
    // The range includes both ends. Entries for a single id repeat it here, so id 100 is stored as
    // 100..100 and needs no separate test.
    UINT nLastID;
    // Points to the variable that holds the id instead of copying the id, so the variable may get
    // its value after the table has been built. It is null for the other kinds.
    const UINT* pRegistered;
    AFX_PMSGCALL pfn; // null ends the table
};

// One class's table and the way to the next one. Both pointers refer to static data, so a map can
// be held and walked at any time after its first use.
struct AFX_MSGMAP
{
    // A function and not a map pointer, because each map is a static local that comes into being
    // when its function first runs. Null ends the chain, as in CCmdTarget's map.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Codes OnCmdMsg sees besides the controls' own notification codes.
#define CN_COMMAND 0
// Unsigned here, while OnCmdMsg and the entries hold codes as int, hence the casts to int where it
// is used. The value becomes -1 there, which OnCmdMsg tests before it looks at the high word for
// WM_NOTIFY.
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Base of the objects that can answer commands and messages. It holds no routing state of its own:
// the maps are static per class, and the reference count is the only data member declared here.
class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    // Not copyable, since m_dwRef counts the holders of this one object and would mean nothing in
    // a copy.
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command, a command-UI query or a control notification through this target's map.
    // nCode is CN_COMMAND, a control's WM_COMMAND code, CN_UPDATE_COMMAND_UI (pExtra = CCmdUI*) or
    // MAKELONG(notification code, WM_NOTIFY) (pExtra = AFX_NOTIFY*).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // Used by the window layer to dispatch window messages through the same maps.
    BOOL DispatchFromMap(AFX_MSGCALL& call);

    // The wait cursor calls keep nothing in the target. Begin pushes and End pops a state held
    // elsewhere, so each Begin needs its own End, on early returns as well.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Gives the map of the class named in the call, which is what a derived map needs to link to
    // its base.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Gives the map of the object's actual class, so a search started from a base class method
    // still begins with the most derived entries.
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The reference count of an object that COM clients hold (OLE documents and their items): it starts
    // at 1 for the owner; when the last reference goes, OnFinalRelease runs (the base deletes the object).
    DWORD InternalAddRef();
    // Returns the references that remain. After a return of 0 the object may already be deleted,
    // so the caller must not touch it again.
    DWORD InternalRelease();
    // The external pair works on the same count as the internal one; a reference taken through one
    // may be given back through the other.
    DWORD ExternalAddRef() { return InternalAddRef(); }
    DWORD ExternalRelease() { return InternalRelease(); }
    // Called by InternalRelease when the count arrives at exactly 0. An override that does not
    // delete the object takes over the duty of ending its life.
    virtual void OnFinalRelease();
    // Changed through atomic operations in the two methods above. With the owner's 1, one AddRef
    // gives 2, the first Release 1 and the second 0, which triggers OnFinalRelease. A plain delete
    // by the owner does not consult it.
    long m_dwRef = 1;

protected:
    // Searches map and then its bases for the first entry of the given kind that fits the call.
    // Within one table the earlier entry wins, so a single id placed before a range that contains
    // it takes precedence. Returns null when nothing fits or map is null.
    static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, const AFX_MSGCALL& call, AfxEntryKind kind);
};

// The extra data of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY
{
    // Where the handler writes its answer. The macros hand the pointer on unchecked, so whoever
    // fills this struct decides whether a handler can write through it.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Lets a handler enable, check or retitle the user interface item of a command.
class CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    // These four are virtual, so a derived class can apply the answer to some other kind of item.
    // An override has to set m_bEnableChanged in Enable as the base does, or DoUpdate will replace
    // the handler's choice when routing went on.
    virtual void Enable(BOOL bOn = TRUE);
    // Any nonzero value checks a menu item; the exact value is kept only in m_nCheck.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    // On a menu item the grayed, disabled and checked bits are read first and given back with the
    // new text, because the change would otherwise reset them.
    virtual void SetText(LPCTSTR lpszText);
    // Asks the targets of a chain; TRUE when one of them handled the query.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // The command being asked about. DoUpdate leaves an item with id 0 alone and returns TRUE for
    // it.
    UINT m_nID = 0;
    // The item's position in m_pMenu, counted from 0, not its command id. It must be kept in step
    // when items are inserted or removed during an update pass.
    UINT m_nIndex = 0;
    // Null for an item that is not in a menu; the answers are then only recorded in the fields
    // below.
    class CMenu* m_pMenu = nullptr;
    // When this is set the menu calls are skipped even though m_pMenu is set, so the answers are
    // recorded but the menu entry stays as it was.
    class CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    // Tells an explicit Enable call from silence. DoUpdate and OnCmdMsg both clear it before a
    // handler runs, and DoUpdate enables or disables by itself only if it is still FALSE.
    BOOL m_bEnableChanged = FALSE;
    // A handler sets this to pass the query on. OnCmdMsg clears it before the handler runs and
    // afterwards returns its opposite.
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;

    // What the last handler said; a plain CCmdUI (no menu, no control) just records it.
    BOOL m_bEnabled = TRUE;
    // Like the radio and text fields, this is not cleared by DoUpdate, so an object used for
    // several queries keeps an earlier answer until a handler or the caller replaces it.
    int m_nCheck = 0;
    BOOL m_bRadio = FALSE;
    // Tells a handler that set an empty text from one that set none; m_strText alone looks the
    // same in both cases.
    BOOL m_bTextSet = FALSE;
    CString m_strText;
};

// ---------------------------------------------------------------------------------------------------------------
// Message-map macros

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
private:

// Opens GetThisMessageMap and leaves both the function and its table unfinished, so only entry
// macros may stand between this and END_MESSAGE_MAP. ThisClass and TheBaseClass carry the two
// names into the later macros, which are not given them again. A wrong baseClass still compiles if
// it has a map, but then the classes in between are skipped in the search.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        typedef baseClass TheBaseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the terminating entry, whose null pfn stops FindEntry; without it the search would run past
// the table. The statics outlive the call, so the returned address stays valid.
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        AfxEntryMessage, 0, 0, 0, 0, nullptr, nullptr                                                                  \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                      \
    return &messageMap;                                                                                                \
    }

// An unchecked downcast. It holds because the dispatcher passes the same object whose
// GetMessageMap supplied the map, so the object is of ThisClass or derived from it. ThisClass
// exists only inside a map, so the macro cannot be used elsewhere.
#define AFX_THIS(t) static_cast<ThisClass*>(t)

// Window messages with their classic signatures.
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    {AfxEntryMessage,                                                                                                  \
     (UINT)(message),                                                                                                  \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         c.result = AFX_THIS(t)->memberFxn(c.wParam, c.lParam);                                                        \
         return TRUE;                                                                                                  \
     }},
// Takes a variable, not a number, since its address goes into the table; it must live as long as
// the map. DispatchFromMap looks at these entries only for messages from 0xC000 up.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                             \
    {AfxEntryRegistered,                                                                                               \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     &(nMessageVariable),                                                                                              \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         c.result = AFX_THIS(t)->memberFxn(c.wParam, c.lParam);                                                        \
         return TRUE;                                                                                                  \
     }},
// Like ON_MESSAGE, but the handler's return value is dropped and c.result keeps what it had, so a
// handler returning void fits too.
#define ON_THREAD_MESSAGE(message, memberFxn)                                                                          \
    {AfxEntryMessage,                                                                                                  \
     (UINT)(message),                                                                                                  \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(c.wParam, c.lParam);                                                                   \
         return TRUE;                                                                                                  \
     }},

// Commands. A handler of ON_COMMAND_EX returns FALSE to let routing continue.
#define ON_COMMAND(id, memberFxn)                                                                                      \
    {AfxEntryCommand,                                                                                                  \
     0,                                                                                                                \
     CN_COMMAND,                                                                                                       \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL&) -> BOOL                                                                           \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn();                                                                                     \
         return TRUE;                                                                                                  \
     }},
// FALSE ends the search in this target as well, because FindEntry has already stopped at this
// entry. A second entry for the same id in this map or a base map is not tried; only the caller
// can go on to another target.
#define ON_COMMAND_EX(id, memberFxn)                                                                                   \
    {AfxEntryCommand, 0, CN_COMMAND, (UINT)(id), (UINT)(id), nullptr, [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL {      \
         return AFX_THIS(t)->memberFxn(c.nID);                                                                         \
     }},
// The handler gets the id, as it serves several. With 100 and 104 it answers the five commands 100
// to 104; if id is greater than idLast, the entry matches nothing.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                                        \
    {AfxEntryCommand,                                                                                                  \
     0,                                                                                                                \
     CN_COMMAND,                                                                                                       \
     (UINT)(id),                                                                                                       \
     (UINT)(idLast),                                                                                                   \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(c.nID);                                                                                \
         return TRUE;                                                                                                  \
     }},
// A range whose handler decides for each id: it can return TRUE for those it takes and FALSE for
// the rest, which then count as unhandled by this target.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                                     \
    {AfxEntryCommand, 0, CN_COMMAND, (UINT)(id), (UINT)(idLast), nullptr, [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL {  \
         return AFX_THIS(t)->memberFxn(c.nID);                                                                         \
     }},
// The TRUE returned here is not used by OnCmdMsg. A handler that wants the query passed on sets
// m_bContinueRouting in the CCmdUI it receives.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                            \
    {AfxEntryUpdateUI,                                                                                                 \
     0,                                                                                                                \
     (int)CN_UPDATE_COMMAND_UI,                                                                                        \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(static_cast<CCmdUI*>(c.pExtra));                                                       \
         return TRUE;                                                                                                  \
     }},
// The handler runs once for each item asked about and not once for the range, so it reads m_nID
// from the CCmdUI to learn which id is meant.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                              \
    {AfxEntryUpdateUI,                                                                                                 \
     0,                                                                                                                \
     (int)CN_UPDATE_COMMAND_UI,                                                                                        \
     (UINT)(id),                                                                                                       \
     (UINT)(idLast),                                                                                                   \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(static_cast<CCmdUI*>(c.pExtra));                                                       \
         return TRUE;                                                                                                  \
     }},

// Control notifications sent as WM_COMMAND.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                                         \
    {AfxEntryCommand,                                                                                                  \
     0,                                                                                                                \
     (int)(wNotifyCode),                                                                                               \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL&) -> BOOL                                                                           \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn();                                                                                     \
         return TRUE;                                                                                                  \
     }},
// One handler for a row of controls that send the same code. It gets the control's id but not the
// code, which is fixed by the entry.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                                           \
    {AfxEntryCommand,                                                                                                  \
     0,                                                                                                                \
     (int)(wNotifyCode),                                                                                               \
     (UINT)(id),                                                                                                       \
     (UINT)(idLast),                                                                                                   \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(c.nID);                                                                                \
         return TRUE;                                                                                                  \
     }},
// BN_CLICKED is 0, the same as CN_COMMAND, so this entry is equal in effect to ON_COMMAND for that
// id. A menu command with the button's id reaches the handler too, and of two such entries in one
// map the first wins.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
// EN_CHANGE is 0x0300, so its high word is 0 and OnCmdMsg treats it as a command entry with a
// nonzero code, apart from ON_COMMAND for the same id.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
// LBN_SELCHANGE and CBN_SELCHANGE are both 1, so only the control id tells a list box entry from a
// combo box entry.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)
// STN_CLICKED is 0 as well, so it matches just as a command with the same id would.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// Notifications sent as WM_NOTIFY.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                                          \
    {AfxEntryNotify,                                                                                                   \
     0,                                                                                                                \
     (int)(wNotifyCode),                                                                                               \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                                                 \
         AFX_THIS(t)->memberFxn(n->pNMHDR, n->pResult);                                                                \
         return TRUE;                                                                                                  \
     }},
// The handler also gets the control id, and its return value decides whether the notification
// counts as handled. That is separate from *pResult, which carries the answer for the control.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                                       \
    {AfxEntryNotify,                                                                                                   \
     0,                                                                                                                \
     (int)(wNotifyCode),                                                                                               \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                                                 \
         return AFX_THIS(t)->memberFxn(c.nID, n->pNMHDR, n->pResult);                                                  \
     }},
// The handler gets the id of the sending control but its return value is ignored, so a match
// anywhere in the range ends the routing at this target.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                                            \
    {AfxEntryNotify,                                                                                                   \
     0,                                                                                                                \
     (int)(wNotifyCode),                                                                                               \
     (UINT)(id),                                                                                                       \
     (UINT)(idLast),                                                                                                   \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                                                 \
         AFX_THIS(t)->memberFxn(c.nID, n->pNMHDR, n->pResult);                                                         \
         return TRUE;                                                                                                  \
     }},

// Marks message handlers, as the framework's code does.
#define afx_msg
