/*
 * Holds the texts as nested plain structs of strings, so a caption is reached by a path such as
 * PreviewSubMenu.Focus.Title. A flat list of entries ties a section and key of the file to a
 * function returning the field to fill, which keeps the file's layout apart from the nesting here.
 * The structs hold 199 strings, as many as the list has entries, so a string added here needs an
 * entry too. Comparison runs down through the nested structs, and two tables are equal only when
 * all their texts are.
 */
#pragma once
// Captions and messages: every text the program's windows and message boxes show, read once from
// "language.ini" in the program folder, each with a built-in Korean default. The table never
// changes after it is read, and the program never writes the file.
#include <string>
#include <span>

class TLanguage {
public:
    struct TCommon {
        std::string btnYes, btnCancel, btnNo;
        // The defaulted comparison takes the members in declaration order and stops at the first
        // difference. A string added to the struct is compared without further change. The test is
        // exact, so a difference in case or a trailing blank counts.
        friend bool operator==(const TCommon&, const TCommon&) = default;
    };
    struct TMainMenu {
        std::string Rotate180, Drawing, Player, HighFunction;
        friend bool operator==(const TMainMenu&, const TMainMenu&) = default;
    };
    struct TPopupFocus {
        std::string Title, AF, MF_up, MF_Down;
        friend bool operator==(const TPopupFocus&, const TPopupFocus&) = default;
    };
    struct TPopupMode {
        std::string Title, Reverse, Grayscale, FlipHorz, FlipVert, Rotate;
        friend bool operator==(const TPopupMode&, const TPopupMode&) = default;
    };
    struct TPopupTransDraw {
        std::string Title, Video, WIndow;
        friend bool operator==(const TPopupTransDraw&, const TPopupTransDraw&) = default;
    };
    struct TPopupResolution {
        std::string Title, ResHD, ResFHD, ResUHD;
        friend bool operator==(const TPopupResolution&, const TPopupResolution&) = default;
    };
    // The popups are held by value among the plain captions, so copying the table copies their
    // texts too and a change to one copy never shows in another.
    struct TPreviewSubMenu {
        TPopupFocus Focus;
        std::string Pause, Resume, Resize;
        TPopupMode popupMode;
        std::string ZoomIn, ZoomOut, ToggleCam, Compare, SubView, Rec, recHD, recFHD, RecRotate;
        TPopupTransDraw popupTransDraw;
        std::string Blind, Spotlight, Classpulse, UTUBE, Editor, Monitor, Ai, InputEbookFolder;
        TPopupResolution popupResolution;
        std::string ImgPreview, BookMode, Setting, Back;
        // The nested popup structs must keep their own equality operators: one member that cannot
        // be compared would turn this default into a deleted function, and the comparison of the
        // whole table with it.
        friend bool operator==(const TPreviewSubMenu&, const TPreviewSubMenu&) = default;
    };
    struct TPlayerSubMenu {
        std::string Play, Pause, Stop, Previous, Next, Open, Capture, FullScreen, popPlayNPause, popStop, popExit;
        friend bool operator==(const TPlayerSubMenu&, const TPlayerSubMenu&) = default;
    };
    struct TpopupPenTool {
        std::string Title, Pen, Marker;
        friend bool operator==(const TpopupPenTool&, const TpopupPenTool&) = default;
    };
    struct TPopupThickness {
        std::string Title, Thickness1, Thickness2, Thickness3, Thickness4, Thickness5;
        friend bool operator==(const TPopupThickness&, const TPopupThickness&) = default;
    };
    struct TPopupEraser {
        std::string Title, eraser, EraserRect, EraserAll;
        friend bool operator==(const TPopupEraser&, const TPopupEraser&) = default;
    };
    struct TpopupShape {
        std::string Title, Line, Ellipse, Rectangle, Triangle;
        friend bool operator==(const TpopupShape&, const TpopupShape&) = default;
    };
    // PenWidth is of type TPopupThickness, so the path to its first choice is
    // DrawSubMenu.PenWidth.Thickness1.
    struct TDrawSubMenu {
        std::string Open, Save, Undo, Redo, Cut, Copy, Print;
        TpopupPenTool PenTool;
        TPopupThickness PenWidth;
        std::string PenColor;
        TPopupEraser Eraser;
        TpopupShape Shape;
        std::string Text;
        friend bool operator==(const TDrawSubMenu&, const TDrawSubMenu&) = default;
    };
    struct TFunctionSubMenu {
        std::string TTS, QR, CCTV, CCTVRec, CCTVTime, Link, Return;
        friend bool operator==(const TFunctionSubMenu&, const TFunctionSubMenu&) = default;
    };
    struct TcmpWebBrowser {
        std::string Previous, Next, Move, Exit;
        friend bool operator==(const TcmpWebBrowser&, const TcmpWebBrowser&) = default;
    };
    struct TcmpImages {
        std::string open, WebBrowser, Rotate1, Rotate2, Exit;
        friend bool operator==(const TcmpImages&, const TcmpImages&) = default;
    };
    // Both halves have an Exit string, and the two are separate texts: filling WebBrowser.Exit
    // leaves Images.Exit as it was.
    struct TCompareMenu {
        TcmpWebBrowser WebBrowser;
        TcmpImages Images;
        friend bool operator==(const TCompareMenu&, const TCompareMenu&) = default;
    };
    // btnCancel here is a different string from Common.btnCancel, so changing the one does not
    // change the other.
    struct TSetting {
        std::string Title, tabDefault, tabEtc, tabInfo, gbCamera, MainCamera, SubCamera, Devicename, Audio,
            MicVolume, gbCapture, CaptureAll, CaptureRect, CaptureVideo, gbAddOn, Spotlight, Blind, gbURL,
            btnApply, btnCancel, btnSupport, btnUpdate, txtRecordFrame, rdoRecordFrameLow,
            rdoRecordFrameMedium, rdoRecordFrameHigh, txtOverwrite, txtSaveImagePath, txtHorizontalSlope,
            rdoHorizontalSlopeYes, rdoHorizontalSlopeNo;
        friend bool operator==(const TSetting&, const TSetting&) = default;
    };
    struct TTTS {
        std::string Caption, txtReadSetting, txtTitle, txtVoice, txtSpeed, txtDefault, txtRepeat, txtVolume,
            txtContents, txtOptions, txtOptions_Parentheses, txtOptions_Line, txtInfinity, btnOpen,
            BtnScale100, btnText, BtnLoadDoc, BtnSave, BtnPlay, BtnStop, BtnPause, btnRecord, btnFont,
            cmbKorean, cmbEnglish, Korean, English, China, Japan;
        friend bool operator==(const TTTS&, const TTTS&) = default;
    };
    // Classpulse and Editor also occur in TPreviewSubMenu. Code that wants the message has to go
    // through Msg, because both paths compile and give different texts.
    struct TMsg {
        std::string isExit, NotSetting, NotSupportResolution, NotFoundResourceFile, IsoverwriteFile, PleaseWait,
            CameraOpening, TTS_EmptyText, TTS_RecordError, TTS_LoadedText, OCR_LoadFail, Moxel, Classpulse,
            Editor, UTube, OverwriteFolder, InputText, NotFoundCamera, Saved, LoadOCREngine, UnloadOCREngine,
            OCRConverting, OCRCompleted, OCRWaiting, OCRError, RecordFailRotate, RecordFail, VideoAborted,
            VideoDeviceLost, AlreadyBookMode, TTSLanugeLoading, TTSRecordInit, TTSRecording, BatteryWarning,
            NewVersion, VideoCardDriverUpdate, CheckingUpdate;
        friend bool operator==(const TMsg&, const TMsg&) = default;
    };

    // The groups are public and not const because the entries' Field functions write into them
    // from outside the class. The type itself therefore stops no later write, and readers have to
    // leave the texts alone.
    TCommon Common;
    TMainMenu MainMenu;
    TPreviewSubMenu PreviewSubMenu;
    TPlayerSubMenu PlayerSubMenu;
    TDrawSubMenu DrawSubMenu;
    TFunctionSubMenu FunctionSubMenu;
    TCompareMenu CompareMenu;
    TSetting Setting;
    TTTS TTS;
    TMsg Msg;

    // Reads "language.ini" of the program folder.
    TLanguage();
    // Reads the given file (a missing file gives every default).
    explicit TLanguage(const std::string& fileName);

    friend bool operator==(const TLanguage&, const TLanguage&) = default;
};

// One text of the table: where it is read and which field it fills.
struct TLanguageEntry {
    // Section and Key are bare pointers that own nothing, so the characters they point to must
    // live at least as long as the entry.
    const char* Section;
    const char* Key;
    // A function is used because the strings lie at different depths: Common.btnYes is two steps
    // down and PreviewSubMenu.Focus.Title three, and one pointer to a member cannot name such a
    // path. It returns a reference, so assigning to the result fills the table passed in.
    std::string& (*Field)(TLanguage&);
    // Test for nullptr before making a std::string of it, as building one from a null pointer is
    // undefined. The caption of "BookMode" has to be known before this default can be built, so
    // the order of the entries matters.
    const char* Default;      // nullptr for "Message17", whose default is built from "BookMode"
};

// All 199 entries in reading order.
std::span<const TLanguageEntry> LanguageEntries();

// The default of "Message17" for a given book-mode caption.
std::string BookModeMessage(const std::string& bookModeCaption);

// The global table: created by the unit start, freed by the unit end (nullptr outside).
extern TLanguage* Language;
