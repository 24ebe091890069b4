#pragma once
// Button pictures. Every picture of the program's buttons, title bars and overlay handles comes
// from the picture store "Resource.pics" in the program folder (a data file, see
// platform/gfx/picture_store.h), addressed by name without regard to case. A three-state picture
// button takes three pictures from one base name: base + "_N" (normal), "_D" (pressed) and "_O"
// (hot); a disabled button shows base + "_DI" in all three states.
#include <memory>
#include <string>

namespace plat::gfx {
class Bitmap;
class PictureStore;
} // namespace plat::gfx
namespace plat::scene {
class PictureButton;
} // namespace plat::scene

// The store's file name in the program folder.
extern const char* const ResourceFileName;

class TCustomResource {
public:
    TCustomResource();    // the store is not loaded
    ~TCustomResource();   // Close
    TCustomResource(const TCustomResource&) = delete;
    TCustomResource& operator=(const TCustomResource&) = delete;

    // Loads "Resource.pics" of the program folder. False when it is missing or cannot be read; a
    // store already loaded stays and gives true.
    bool Open();
    // Unloads the store when loaded.
    void Close();
    bool IsOpen() const;
    // Whether the loaded store holds the picture AResname (false while not loaded).
    bool HasPicture(const std::string& AResname) const;

    // Loads the picture AResname into ABitmap: nothing when the store is not loaded, ABitmap is
    // null or the store lacks the name (the bitmap keeps its picture). Otherwise the bitmap is
    // cleared to transparent keeping its size and the picture decoded into it; a picture that
    // cannot be decoded leaves it cleared.
    void LoadFromResource(plat::gfx::Bitmap* ABitmap, const std::string& AResname);
    // TagString := AResName; Bitmap, BitmapDown and BitmapHot from AResName + "_N", "_D", "_O".
    void ButtonFromResource(plat::scene::PictureButton* AButton, const std::string& AResName);
    // TagFloat := ATagFloat, then as ButtonFromResource.
    void ButtonFromResourceTagFloat(plat::scene::PictureButton* AButton, const std::string& AResName,
                                    float ATagFloat);
    // TagString := AResName; all three pictures from AResName + "_DI".
    void DisableButtonFromResource(plat::scene::PictureButton* AButton, const std::string& AResName);

private:
    std::unique_ptr<plat::gfx::PictureStore> FDllHandle;   // null while not loaded
};

// The global loader: created (not loaded) by the unit start after the path globals and before
// the camera table, freed by the unit end, which unloads the store. nullptr outside.
extern TCustomResource* CustomResource;
