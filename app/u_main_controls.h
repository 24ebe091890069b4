/*
 * Turns one list of kind and name pairs into both a struct of typed pointers and the function that
 * fills them, so a handle and the name it is looked up by cannot drift apart. BindMainControls
 * walks the list in order, and BindControl asks the caller's finder for each name, checks the kind
 * and stores the pointer or a complaint. The complaints are returned rather than acted on: the
 * caller hands them to StopOnUnboundControls, which returns only when there are none. The window's
 * controls must exist before the binding runs, and handles may be followed only after it.
 */
#pragma once
// The controls a window's code reaches: one typed handle each, bound once after the window is
// built and checked there. A handle is named as its control is, so a misspelt handle does not
// build, and a handle whose control the window lacks (or has of another kind) stops the program at
// start in every build.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/object.h"

// The control of a name in a window, or null.
using TControlFinder = std::function<plat::scene::Object*(const std::string&)>;

// Binds one handle; a control missing, or of another kind, adds a line to Unbound.
template <class Kind>
void BindControl(Kind*& Handle, const char* Name, const TControlFinder& Find, std::vector<std::string>& Unbound)
{
    // The untyped result is kept in its own variable because the complaint below needs it: once
    // the cast has failed, Handle is null in both cases and no longer tells a missing control from
    // one of the wrong kind. Find is called without a test, so it must hold a function; an empty
    // std::function throws here instead of adding a line.
    plat::scene::Object* o = Find(Name);
    // Casting a null pointer this way gives null, so a missing control needs no branch of its own.
    // A control whose class derives from Kind binds too, since the cast asks for the kind or
    // anything built on it. Handle is a reference to the caller's pointer and is written on
    // failure as well: binding a second time replaces an earlier value with null rather than
    // leaving a stale one. Kind must be a complete class wherever this template is instantiated; a
    // forward declaration does not build.
    Handle = dynamic_cast<Kind*>(o);
    // A failure is recorded and the binding goes on, so one start reports every bad handle
    // together instead of one per run. If txtCaption is not in the window, the line reads
    // "txtCaption: no control of that name"; if the finder gives a track bar for it, "txtCaption:
    // a control of another kind". The parentheses around the choice are needed, because + binds
    // tighter than the conditional operator.
    if (!Handle)
        Unbound.push_back(std::string(Name) + (o ? ": a control of another kind" : ": no control of that name"));
}

// Unbound handles found at start: the program stops there, naming them, in every build.
void StopOnUnboundControls(const std::string& Window, const std::vector<std::string>& Unbound);

// A window's handles from its list X(kind, name): the members, and the function that binds them
// all (returning one line for each handle left unbound).
#define CONTROL_HANDLE_MEMBER(Kind, Name) Kind* Name = nullptr;
// For the entry X(plat::scene::Text, txtCaption) this gives
// BindControl<plat::scene::Text>(Controls.txtCaption, "txtCaption", Find, unbound). The member and
// the looked-up string come from the same word, so renaming a control means changing its list
// entry, and the compiler then points at each use of the old handle. A wrong name in the list
// itself still builds, and shows up only when the binding runs. Controls, Find and unbound are the
// names used inside CONTROL_HANDLES_BINDER and have to be changed there and here together.
#define CONTROL_HANDLE_BIND(Kind, Name) BindControl<Kind>(Controls.Name, #Name, Find, unbound);
// List is passed as the bare name of a list macro, which is then expanded with CONTROL_HANDLE_BIND
// as its X. Each entry becomes a whole statement with its own semicolon, which is why the return
// can follow on the same line. The result is empty when every handle was bound, and otherwise
// keeps the order of the list. The function is not inline, so expand this in one source file, not
// in a header. In these continued macros a // comment would swallow the lines after it; the list
// below uses block comments for that reason.
#define CONTROL_HANDLES_BINDER(Function, Handles, List)                                   \
    std::vector<std::string> Function(Handles& Controls, const TControlFinder& Find)      \
    {                                                                                     \
        std::vector<std::string> unbound;                                                 \
        List(CONTROL_HANDLE_BIND) return unbound;                                         \
    }

namespace plat::scene {
// Declarations are enough for this header, because the struct only holds pointers to these
// classes, and files that include it need not pull in the viewers and the text editor. Code that
// calls a method through a handle, or casts to its kind, must include the full class. A new kind
// in the list therefore needs two things: a declaration here and its header in the source file
// that expands the binder.
class PictureButton;
class Popup;
class Layout;
// The kind in the list decides the type of a handle, not the prefix of its name: LayoutPlayer is
// bound as a Rectangle, ivCompare as an Image, and chkTTS_TextView_Option_Line as a Text. Look at
// the list before calling a method that the prefix suggests. An entry given the kind its prefix
// hints at would still build, but its cast can fail when the window is bound.
class Rectangle;
class Image;
class Text;
class TextBox;
class TrackBar;
class ImageListBox;
} // namespace plat::scene
// This class lives in the global namespace, so it is declared outside the block above and listed
// without the plat::scene prefix. Moved inside, the declaration would name a different class, and
// the list entries would no longer find this one through it. The four toolbar rows use it:
// LayoutMenuPreview, LayoutMenuDraw, LayoutMenuPlayer and LayoutMenuAdvanced.
class TToolbarStrip;

// X(kind, name): every handle of the window.
#define MAIN_FORM_CONTROLS(X)                                                                                          \
    /* the title bar and the toolbar row */                                                                            \
    X(plat::scene::Layout, LayoutTitle)                                                                                \
    X(plat::scene::Image, imgTitle)                                                                                    \
    X(plat::scene::Text, txtVersion)                                                                                   \
    X(plat::scene::Text, txtCaption)                                                                                   \
    X(plat::scene::Rectangle, RectToolbar)                                                                             \
    X(plat::scene::Layout, LayoutMenus)                                                                                \
    X(plat::scene::Layout, LayoutAlign)                                                                                \
    X(plat::scene::Image, imgResolution)                                                                               \
    X(plat::scene::Text, txtZoomValue)                                                                                 \
    X(plat::scene::PictureButton, btnToolbarUp)                                                                        \
    X(plat::scene::PictureButton, btnToolbarDown)                                                                      \
    X(plat::scene::PictureButton, btnMenuRotate180)                                                                    \
    X(plat::scene::PictureButton, btnMenuDraw)                                                                         \
    X(plat::scene::PictureButton, btnMenuAdvanced)                                                                     \
    /* the preview toolbar and its popups */                                                                           \
    X(TToolbarStrip, LayoutMenuPreview)                                                                                \
    X(plat::scene::Text, txtRecordTime)                                                                                \
    X(plat::scene::PictureButton, btnMenuPreview_AF)                                                                   \
    X(plat::scene::PictureButton, btnMenuPreview_Focus)                                                                \
    X(plat::scene::PictureButton, btnMenuPreview_Control)                                                              \
    X(plat::scene::PictureButton, btnMenuPreview_Capture)                                                              \
    X(plat::scene::PictureButton, btnMenuPreview_Fit)                                                                  \
    X(plat::scene::PictureButton, btnMenuPreview_Filter)                                                               \
    X(plat::scene::PictureButton, btnMenuPreview_SubCam)                                                               \
    X(plat::scene::PictureButton, btnMenuPreview_Compare)                                                              \
    X(plat::scene::PictureButton, btnMenuPreview_Record)                                                               \
    X(plat::scene::PictureButton, btnMenuPreview_SubRecord)                                                            \
    X(plat::scene::PictureButton, btnMenuPreview_TransPen)                                                             \
    X(plat::scene::PictureButton, btnMenuPreview_SubTool)                                                              \
    X(plat::scene::PictureButton, btnMenuPreview_Resolution)                                                           \
    X(plat::scene::PictureButton, btnMenuPreview_Book)                                                                 \
    X(plat::scene::PictureButton, btnMenuPreview_AI)                                                                   \
    X(plat::scene::PictureButton, btnMenuPreview_UTube)                                                                \
    X(plat::scene::PictureButton, btnMenuPreview_Editor)                                                               \
    X(plat::scene::PictureButton, btnMenuPreview_Monitor)                                                              \
    X(plat::scene::Popup, PopupPreview_Focus)                                                                          \
    X(plat::scene::PictureButton, btnMenuPreview_Focus_af)                                                             \
    X(plat::scene::PictureButton, btnMenuPreview_Focus_mf_Up)                                                          \
    X(plat::scene::PictureButton, btnMenuPreview_Focus_mf_Down)                                                        \
    X(plat::scene::TrackBar, tbFocus)                                                                                  \
    X(plat::scene::Popup, PopupPreview_Filter)                                                                         \
    X(plat::scene::PictureButton, btnMenuPreview_Filter_InverColor)                                                    \
    X(plat::scene::PictureButton, btnMenuPreview_Filter_Grayscale)                                                     \
    X(plat::scene::PictureButton, btnMenuPreview_Filter_FlipHori)                                                      \
    X(plat::scene::PictureButton, btnMenuPreview_Filter_FlipVert)                                                      \
    X(plat::scene::PictureButton, btnMenuPreview_Filter_Rotate)                                                        \
    X(plat::scene::Popup, PopupPreview_Transpen)                                                                       \
    X(plat::scene::Popup, PopupPreview_Resolution)                                                                     \
    X(plat::scene::PictureButton, btnMenuPreview_Resolution_HD)                                                        \
    X(plat::scene::PictureButton, btnMenuPreview_Resolution_FHD)                                                       \
    X(plat::scene::PictureButton, btnMenuPreview_Resolution_UHD)                                                       \
    X(plat::scene::PictureButton, btnMenuPreview_Resolution_Custom)                                                    \
    X(plat::scene::Popup, PopupPreview_Record)                                                                         \
    X(plat::scene::PictureButton, btnMenuPreview_Record_Rotate)                                                        \
    /* the drawing toolbar and its popups */                                                                           \
    X(TToolbarStrip, LayoutMenuDraw)                                                                                   \
    X(plat::scene::PictureButton, btnMenuDraw_Undo)                                                                    \
    X(plat::scene::PictureButton, btnMenuDraw_Redo)                                                                    \
    X(plat::scene::PictureButton, btnMenuDraw_PenTool)                                                                 \
    X(plat::scene::PictureButton, btnMenuDraw_PenWidth)                                                                \
    X(plat::scene::PictureButton, btnMenuDraw_EraserTool)                                                              \
    X(plat::scene::PictureButton, btnMenuDraw_ShapeTool)                                                               \
    X(plat::scene::Popup, PopupDraw_PenTool)                                                                           \
    X(plat::scene::PictureButton, btnMenuDraw_PenTool_Pen)                                                             \
    X(plat::scene::PictureButton, btnMenuDraw_PenTool_Marker)                                                          \
    X(plat::scene::Popup, PopupDraw_PenWidth)                                                                          \
    X(plat::scene::Popup, PopupDraw_EraserTool)                                                                        \
    X(plat::scene::PictureButton, btnMenuDraw_EraserTool_Normal)                                                       \
    X(plat::scene::PictureButton, btnMenuDraw_EraserTool_Rect)                                                         \
    X(plat::scene::Popup, PopupDraw_ShapeTool)                                                                         \
    X(plat::scene::PictureButton, btnMenuDraw_ShapeTool_line)                                                          \
    X(plat::scene::PictureButton, btnMenuDraw_ShapeTool_Rect)                                                          \
    X(plat::scene::PictureButton, btnMenuDraw_ShapeTool_Ellipse)                                                       \
    X(plat::scene::PictureButton, btnMenuDraw_ShapeTool_Triangle)                                                      \
    /* the player and advanced toolbars */                                                                             \
    X(TToolbarStrip, LayoutMenuPlayer)                                                                                 \
    X(plat::scene::PictureButton, btnMenuPlayer_PlayPause)                                                             \
    X(plat::scene::PictureButton, btnMenuPlayer_Stop)                                                                  \
    X(plat::scene::PictureButton, btnMenuPlayer_Rewind)                                                                \
    X(plat::scene::PictureButton, btnMenuPlayer_Forward)                                                               \
    X(TToolbarStrip, LayoutMenuAdvanced)                                                                               \
    X(plat::scene::PictureButton, btnMenuAdvanced_Focus)                                                               \
    X(plat::scene::PictureButton, btnMenuAdvanced_CCTV)                                                                \
    X(plat::scene::PictureButton, btnMenuAdvanced_Moxel)                                                               \
    X(plat::scene::PictureButton, btnMenuAdvanced_TTS)                                                                 \
    X(plat::scene::PictureButton, btnMenuAdvanced_TTSBack)                                                             \
    /* the work area */                                                                                                \
    X(plat::scene::Rectangle, RectBody)                                                                                \
    X(plat::scene::Layout, layoutCaptureList)                                                                          \
    X(plat::scene::Rectangle, Rectangle10)                                                                             \
    X(plat::scene::Text, txtCapturePreview)                                                                            \
    X(plat::scene::ImageListBox, lbCaptureList)                                                                        \
    X(plat::scene::Layout, LayoutCompare)                                                                              \
    X(plat::scene::Rectangle, SplitterCompare)                                                                         \
    X(plat::scene::Layout, LayoutCompareMenuImage)                                                                     \
    X(plat::scene::Image, ivCompare)                                                                                   \
    X(plat::scene::Layout, LayoutCompareMenuIE)                                                                        \
    X(plat::scene::TextBox, edtCompareMenuIE_Addr)                                                                     \
    X(plat::scene::Layout, layoutWB)                                                                                   \
    X(plat::scene::Layout, layoutPreview)                                                                              \
    X(plat::scene::Layout, LayoutCanvas)                                                                               \
    X(plat::scene::Rectangle, LayoutPlayer)                                                                            \
    X(plat::scene::Image, imgPlayerSpeaker)                                                                            \
    X(plat::scene::TrackBar, tbPlayer_Volume)                                                                          \
    X(plat::scene::Text, txtPlayer_PlayTime)                                                                           \
    X(plat::scene::TrackBar, tbPlayer_Frameposition)                                                                   \
    X(plat::scene::Layout, LayoutPlayer_Screen)                                                                        \
    X(plat::scene::Layout, LayoutTTS)                                                                                  \
    X(plat::scene::Image, imgTTS_TextView_Title)                                                                       \
    X(plat::scene::Text, txtTTS_TextView_Voice)                                                                        \
    X(plat::scene::Text, txtTTS_TextView_Option)                                                                       \
    X(plat::scene::Text, chkTTS_TextView_Option_Parentheses)                                                           \
    X(plat::scene::Text, chkTTS_TextView_Option_Line)                                                                  \
    X(plat::scene::Text, txtTTS_TextView_Speed)                                                                        \
    X(plat::scene::Text, txtTTS_TextView_Repeat)                                                                       \
    X(plat::scene::Text, txtTTS_TextView_Volume)                                                                       \
    X(plat::scene::Text, txtTTS_TextView_Repeat_max)                                                                   \
    X(plat::scene::TrackBar, tbTTS_CameraView_Zoom)

// Each list entry becomes one member, for example plat::scene::Text* txtCaption = nullptr, so a
// new control needs only a new entry, and a name entered twice does not build. Until
// BindMainControls has run, all of them are null. Code such as IsCompareVisible follows
// LayoutCompare without a null test, so binding and its check have to come first. The pointers own
// nothing and are not told when a control goes away: after a control is destroyed or rebuilt, its
// handle must not be used until it is bound again. Copying the struct copies the pointers, not the
// controls.
struct TMainControls {
    MAIN_FORM_CONTROLS(CONTROL_HANDLE_MEMBER)
};

// Binds every handle to the control Find gives for its name; returns one line for each handle
// left unbound (no control of that name, or one of another kind).
std::vector<std::string> BindMainControls(TMainControls& Controls, const TControlFinder& Find);
