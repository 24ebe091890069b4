#pragma once
// The web-address table "urls.ini" of the program folder, read once at unit start.
#include <string>

class TUrls {
public:
    TUrls();                                   // reads "urls.ini" of the program folder
    explicit TUrls(const std::string& fileName);

    const std::string& Classpulse() const { return FClasspulse; }
    // The web-video address; open it only through ShellOpen, which accepts web addresses only.
    const std::string& Youtube() const { return FYoutube; }

private:
    void Load(const std::string& fileName);
    std::string FClasspulse;
    std::string FYoutube;
};

// The global table: created by the unit start, freed by the unit end (nullptr outside).
extern TUrls* Urls;
