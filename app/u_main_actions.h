#pragma once
// The main window's buttons in one table. A row says where a button stands, which pictures and
// hint it shows, which tag it carries and what that tag does. The window's creation, pictures,
// hints, binding and the dispatchers of every toolbar read it, so that a new button is one row
// (and its action). Rows without a name are tags that no button of their own carries (the pause
// button's resume, the add-on's blind, the exit of the preview toolbar).
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TMainForm;
class TLanguage;
namespace plat::scene {
class Object;
}

// Where a button stands: a toolbar, a popup of one, or a panel of the window.
enum class TActionPlace {
    Title,          // the title bar, from the right
    ToolbarAlign,   // the toolbar-position buttons, one above the other
    Modes,          // the mode buttons beside the toolbars
    Preview, PreviewFocus, PreviewFilter, PreviewTranspen, PreviewResolution, PreviewRecord,
    Draw, DrawPenTool, DrawPenWidth, DrawEraserTool, DrawShapeTool,
    Player,
    Advanced,
    CompareImage, CompareWeb,
    CaptureList,    // the capture list's header
    TTS,            // the text-to-speech panel, hidden for good
    PlayerFullScreen,   // the player's full-screen view: its close button and right-button menu
    Keys,           // actions only hot keys reach
};

// The click handler (dispatcher) the buttons of a place are bound to; tags are unique within one.
enum class TToolbar { None, Title, Modes, Preview, Advanced, Draw, Player, Compare, CaptureList, PlayerFullScreen, Keys };
TToolbar ToolbarOf(TActionPlace Place);

// What a tag does; Sender is the clicked button (or the object that carries the tag).
using TActionHandler = void (*)(TMainForm& Form, plat::scene::Object& Sender);

enum class TActionKind {
    Click,   // bound to its toolbar's click handler
    Hold,    // pressed and released: bound to the manual-focus hold (its handler runs at each
             // step while the button is held)
};

struct TMainAction {
    const char* Name;         // the button's name; nullptr: a tag without a button of its own
    TActionPlace Place;
    const char* Picture;      // base name of its picture set; nullptr: another step sets it
    const char* Caption;      // the hint: "SECTION.Key" of the caption table; nullptr: none
    int Tag;                  // 0: not bound
    TActionHandler Handler;   // nullptr: the row of the same tag with a handler acts
    float TagFloat = -1;      // -1: none
    TActionHandler PenHandler = nullptr;   // drawing tags while the transparent pen is shown
    TActionKind Kind = TActionKind::Click;
};

// A hot key: the key, when it acts, in which modes, and the row that acts (by toolbar and tag).
enum class TKeyStroke {
    Down,   // each key-down (a held key repeats)
    Up,     // the release of a press the window took
};
enum class TKeyScope {
    Always,        // every mode
    NotComparing,  // every mode but a preview mode with the compare panel open
    Preview,       // a preview mode
    PreviewNotComparing,
    Player,
};
struct TMainKey {
    int Key;   // virtual-key code
    TKeyStroke Stroke;
    TKeyScope Scope;
    TToolbar Toolbar;
    int Tag;
};

// Every fault of a key table against its action table, one line each: a key whose row has no
// action, a key given twice for the same stroke and scope.
std::vector<std::string> CheckKeyTable(std::span<const TMainKey> Keys, std::span<const TMainAction> Rows);

// The picture set of the resolution button whose picture the edition chooses.
inline constexpr const char* kEditionUHDPicture = "<edition UHD picture>";

// The caption of a "SECTION.Key" (as the caption file names it, without regard to case), or null.
const std::string* CaptionOf(const TLanguage& Language, std::string_view Key);

// What the table check needs to know of the program's files.
struct TActionCheckSources {
    std::function<bool(const std::string&)> HasPicture;   // null: pictures are not checked
    const TLanguage* Language = nullptr;                  // null: captions are not checked
    std::string EditionUHDPicture;                        // "": the edition's picture is not checked
};

// Every fault of a table, one line each: a name given twice, a caption key the caption table does
// not have, a tag with no action (or two), a tagged button in a place nobody dispatches, a pen
// action outside the drawing toolbar.
std::vector<std::string> CheckActionTable(std::span<const TMainAction> Rows, const TActionCheckSources& Sources);
// The rows whose picture set the picture store lacks, one line each. The store is a run-time file:
// a picture missing there is the file's damage, which the window logs and goes on; the table's
// own test checks the names against the store the build makes.
std::vector<std::string> MissingActionPictures(std::span<const TMainAction> Rows, const TActionCheckSources& Sources);

// The faults found in the window's table at start: logged; a build with assertions (the test
// build) stops there, naming them.
void ReportActionTableFaults(const std::vector<std::string>& Faults);
// A window's code asked for a control by a name the window has none of (or none of the kind
// asked for): a fault of the program, handled as the table's faults.
void ReportControlNameFault(const std::string& Window, const std::string& Name);
