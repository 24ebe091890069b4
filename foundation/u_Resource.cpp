/*
 * Keeps one picture store open and copies pictures out of it into bitmaps on request. The button
 * methods build the picture names from a base name, load the three states through LoadFromResource
 * and then tell the button once that its pictures changed. Open has to succeed first: without a
 * store the loads do nothing, though the button's tags are still set.
 */
#include "foundation/u_Resource.h"

#include "platform/core/program_dir.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/picture_store.h"
#include "platform/scene/picture_button.h"

const char* const ResourceFileName = "Resource.pics";

TCustomResource* CustomResource = nullptr;

TCustomResource::TCustomResource() = default;

TCustomResource::~TCustomResource() { Close(); }

bool TCustomResource::Open()
{
    if (FDllHandle)
        return true;
    // The store becomes the member only after it has opened, so a failed Open leaves the loader
    // unloaded and it can be tried again.
    auto store = std::make_unique<plat::gfx::PictureStore>();
    if (!store->open(plat::core::programFile(ResourceFileName)))
        return false;
    FDllHandle = std::move(store);
    return true;
}

void TCustomResource::Close() { FDllHandle.reset(); }

bool TCustomResource::IsOpen() const { return FDllHandle != nullptr; }

bool TCustomResource::HasPicture(const std::string& AResname) const
{
    return FDllHandle && FDllHandle->contains(AResname);
}

void TCustomResource::LoadFromResource(plat::gfx::Bitmap* ABitmap, const std::string& AResname)
{
    if (!FDllHandle || !ABitmap)
        return;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!FDllHandle->find(AResname, data, size))
        return;
    ABitmap->clear(plat::gfx::kTransparent);
    // A picture that fails to decode leaves the bitmap as cleared (the decoder writes only on success).
    plat::gfx::decodePicture(data, size, *ABitmap);
    // Reported even when decoding failed, because the clearing has already changed the pixels.
    ABitmap->changed();
}

void TCustomResource::ButtonFromResource(plat::scene::PictureButton* AButton, const std::string& AResName)
{
    if (!AButton)
        return;
    AButton->setTagString(AResName);
    // The base name "Play" gives "Play_N", "Play_D" and "Play_O". Each is looked up by itself, so
    // a missing one leaves that state with its earlier picture while the others change.
    LoadFromResource(&AButton->bitmap(), AResName + "_N");
    LoadFromResource(&AButton->bitmapDown(), AResName + "_D");
    LoadFromResource(&AButton->bitmapHot(), AResName + "_O");
    AButton->picturesChanged();
}

void TCustomResource::ButtonFromResourceTagFloat(plat::scene::PictureButton* AButton, const std::string& AResName,
                                                 float ATagFloat)
{
    if (!AButton)
        return;
    AButton->setTagFloat(ATagFloat);
    ButtonFromResource(AButton, AResName);
}

void TCustomResource::DisableButtonFromResource(plat::scene::PictureButton* AButton, const std::string& AResName)
{
    if (!AButton)
        return;
    // The tag keeps the base name without "_DI", so it is the same whether the button is shown
    // enabled or disabled.
    AButton->setTagString(AResName);
    LoadFromResource(&AButton->bitmap(), AResName + "_DI");
    LoadFromResource(&AButton->bitmapDown(), AResName + "_DI");
    LoadFromResource(&AButton->bitmapHot(), AResName + "_DI");
    AButton->picturesChanged();
}
