#pragma once
// Pointer shapes by number. Objects name the shape they want (Object::setCursor); the host turns
// the number into a real pointer. Numbers below kFirstCustomCursor are the stock shapes; programs
// register their own pictures (with a hot spot) at other numbers.
#include "platform/gfx/bitmap.h"

namespace plat::scene {

namespace cursor {
constexpr int Default = 0, IBeam = 1, Cross = 2, Hand = 3, SizeAll = 4, SizeNWSE = 5, SizeNESW = 6,
              SizeWE = 7, SizeNS = 8, Wait = 9, None = 10;
}
constexpr int kFirstCustomCursor = 100;

// Registers (or replaces) a picture cursor; the hot spot is clamped into the picture. An empty
// picture removes the number. Main thread only.
void registerCursor(int id, const gfx::Bitmap& picture, int hotX, int hotY);
bool hasCursor(int id);
// The hot spot of a registered picture cursor (false when there is none).
bool cursorHotSpot(int id, int& hotX, int& hotY);
// The picture of a registered picture cursor (empty when there is none).
gfx::Bitmap cursorPicture(int id);
void clearCursors();

} // namespace plat::scene
