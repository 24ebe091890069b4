/*
 * Declares one free function for each pictogram, in two forms. Those that take a painter and an
 * ink return nothing, so their result is what they paint through that painter. Those that return a
 * Glyph get neither painter nor ink, only the part that varies, such as a label or a number, and
 * the caller receives the pictogram as a value to draw with later.
 */
#pragma once
// The pictograms of the buttons, each drawn on the 24-unit grid in the inks of a look.
#include "resources/pictures/draw_kit.h"

namespace pics {

void gCross(QPainter& p, const Ink& k);
void gMinimize(QPainter& p, const Ink& k);
void gMaximize(QPainter& p, const Ink& k);
// The extra argument gives this a different function type from the plain painter-and-ink
// pictograms, so a caller that needs that shape has to fix the degrees first, for example in a
// lambda.
void gChevron(QPainter& p, const Ink& k, int degrees);
void gCloseCircle(QPainter& p, const Ink& k);
void gDocCamera(QPainter& p, const Ink& k);
void gPen(QPainter& p, const Ink& k);
void gFilm(QPainter& p, const Ink& k);
void gGrid(QPainter& p, const Ink& k);
// The default size lives in this declaration alone, as C++ rejects a definition that repeats it:
// gLabel("A") means gLabel("A", 11), while gBareText("A") means a size of 12.
Glyph gLabel(const char* label, double px = 11);
Glyph gBareText(const char* label, double px = 12);
void gBlind(QPainter& p, const Ink& k);
void gResolution(QPainter& p, const Ink& k);
void gRotate(QPainter& p, const Ink& k);
Glyph gRotateLabel(const char* label);
void gCamera(QPainter& p, const Ink& k);
void gCaptureRect(QPainter& p, const Ink& k);
void gCompare(QPainter& p, const Ink& k);
void gEditor(QPainter& p, const Ink& k);
void gFocus(QPainter& p, const Ink& k);
Glyph gFocusLabel(const char* label);
Glyph gFocusStep(bool near);
void gRecord(QPainter& p, const Ink& k);
void gStop(QPainter& p, const Ink& k);
void gSliders(QPainter& p, const Ink& k);
// One function serves both flips, so a change to its drawing has to be checked with true and with
// false.
void gFlip(QPainter& p, const Ink& k, bool horizontal);
void gGray(QPainter& p, const Ink& k);
void gInvert(QPainter& p, const Ink& k);
void gMonitor(QPainter& p, const Ink& k);
void gPause(QPainter& p, const Ink& k);
void gPlay(QPainter& p, const Ink& k);
void gExpand(QPainter& p, const Ink& k);
void gGear(QPainter& p, const Ink& k);
void gSpotlight(QPainter& p, const Ink& k);
void gScreenRecord(QPainter& p, const Ink& k);
void gSubView(QPainter& p, const Ink& k);
void gTransDraw(QPainter& p, const Ink& k);
void gTransCamera(QPainter& p, const Ink& k);
void gTransWindow(QPainter& p, const Ink& k);
void gVideoSite(QPainter& p, const Ink& k);
void gZoom(QPainter& p, const Ink& k, bool in);
void gPalette(QPainter& p, const Ink& k);
void gThickness(QPainter& p, const Ink& k);
void gEraser(QPainter& p, const Ink& k);
void gCopy(QPainter& p, const Ink& k);
void gCut(QPainter& p, const Ink& k);
void gFolder(QPainter& p, const Ink& k);
void gPrinter(QPainter& p, const Ink& k);
// True selects undo and false redo; a bare literal at the call does not show which.
void gUndoRedo(QPainter& p, const Ink& k, bool undo);
void gSave(QPainter& p, const Ink& k);
void gShapes(QPainter& p, const Ink& k);
void gTextTool(QPainter& p, const Ink& k);
void gTrash(QPainter& p, const Ink& k);
void gEraseRect(QPainter& p, const Ink& k);
void gMarker(QPainter& p, const Ink& k);
void gEllipse(QPainter& p, const Ink& k);
void gLine(QPainter& p, const Ink& k);
void gRectangle(QPainter& p, const Ink& k);
void gTriangle(QPainter& p, const Ink& k);
Glyph gBar(int n);
void gSkip(QPainter& p, const Ink& k, bool forward);
void gCctv(QPainter& p, const Ink& k);
void gLink(QPainter& p, const Ink& k);
void gArrow(QPainter& p, const Ink& k, bool right);
void gSpeaker(QPainter& p, const Ink& k);
void gSaveText(QPainter& p, const Ink& k);
void gSaveVoice(QPainter& p, const Ink& k);
void gToText(QPainter& p, const Ink& k);
Glyph gClock(const char* label);
void gGo(QPainter& p, const Ink& k);
void gImageBrowser(QPainter& p, const Ink& k);

} // namespace pics
