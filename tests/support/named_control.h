#pragma once
// A control of a window made of scene objects, found by the name a test knows it by (the names the
// window's table gives its controls), or nullptr.
#include <string>

#include "platform/scene/object.h"
#include "platform/scene/picture_button.h"
#include "platform/ui/form.h"

namespace test_support {

inline plat::scene::Object* Named(plat::ui::Form& w, const std::string& name)
{
    return w.scene().root().findByName(name);
}

inline plat::scene::PictureButton* NamedButton(plat::ui::Form& w, const std::string& name)
{
    return dynamic_cast<plat::scene::PictureButton*>(Named(w, name));
}

} // namespace test_support
