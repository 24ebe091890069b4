#pragma once
// Between the program and the browser engine's module. The engine lives in a module of the
// program folder that is loaded when a page is first opened: loading the engine makes the toolkit
// set up GL for every window, which without a graphics device runs in software, so a program that
// shows no page keeps it out. The module gets what it needs of the program as plain functions.
#include <string>

class QWidget;

namespace plat::ui {

class WebView;

struct WebEngineSupport {
    bool (*navigationAllowed)(const std::string& url, bool topLevel);
    void (*log)(const std::string& line);
};

// Makes the page's view inside the panel (a child window of it, the page's own), at
// "about:blank". The caller owns the view.
using WebEngineCreate = WebView* (*)(QWidget* panel, const WebEngineSupport& support);

inline constexpr const char* kWebEngineModuleFile = "LumiWeb.so";
inline constexpr const char* kWebEngineCreateName = "lumiWebEngineCreate";

} // namespace plat::ui
