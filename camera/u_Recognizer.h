#pragma once
// The main program's binding of the image recognition library: registration, search and deletion
// of reference pictures, object extraction and straightening. The library is loaded from the
// program folder by its absolute path (never through a library search path); each export is looked
// up by name at every call. Every operation returns the library's result unchanged and keeps an
// error number (ErrorNo) with a Korean text for it (ErrorString): each result the library gives has
// its own number, so that ErrorNo always tells how the last call ended.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/dynlib.h"

// The library's file name in the program folder.
extern const char* const RecognizerLibraryFileName;

class TRecognizeImage {
public:
    TRecognizeImage();                 // loads the library; a failure leaves it unloaded
    // Loads the library later (the program's global instance: a start-up does not wait for the
    // library and the picture libraries below it): LoadInBackground starts the load on a thread
    // of its own; every use of the instance waits for that load, or loads at once when none began.
    struct LoadLater {};
    explicit TRecognizeImage(LoadLater);
    void LoadInBackground();
    ~TRecognizeImage();                // frees the library
    TRecognizeImage(const TRecognizeImage&) = delete;
    TRecognizeImage& operator=(const TRecognizeImage&) = delete;

    int32_t ErrorNo() const { return FErrorNo; }
    static std::string ErrorString(int32_t code);

    // Paths are UTF-8 ("ANSI") or UTF-16 ("wide"); every "\" is handed over as "/".
    int32_t svRegister(const std::string& data, const std::string& img, int32_t id);
    int32_t svRegister(const std::u16string& data, const std::u16string& img, int32_t id);
    int32_t svSearch(const std::string& data, const std::string& img);
    int32_t svSearch(const std::u16string& data, const std::u16string& img);
    int32_t svDelete(const std::string& data, int32_t id);
    int32_t svDelete(const std::u16string& data, int32_t id);
    int32_t svExtract(const std::string& src, const std::string& dest);
    int32_t svExtract(const std::u16string& src, const std::u16string& dest);
    int32_t svTwist(const std::string& src, const std::string& dest);
    int32_t svTwist(const std::u16string& src, const std::u16string& dest);
    // Always yes (a registration tells its own outcome through its result).
    bool PossbleToRegister(const std::u16string& data, const std::u16string& img);

    bool LibraryLoaded() const
    {
        WaitForLoad();
        return hLibDll.isOpen();
    }
    bool IsLoaded() const { return FIsLoaded; }      // true while a call into the library runs

private:
    enum class Op { Register, Search, Delete, Extract, Twist };
    template <class Fn, class... Args>
    int32_t Call(Op op, const char* exportName, Args... args);
    void TranslateResult(Op op, int32_t result);
    // The error number the table gives a result, or other when it lists none.
    static int32_t Listed(int32_t result, std::initializer_list<std::pair<int32_t, int32_t>> table, int32_t other);

    void WaitForLoad() const;

    plat::core::DynamicLibrary hLibDll;
    mutable std::thread FLoader;       // the background load while it may still run
    mutable bool FLoadBegun = true;
    int32_t FErrorNo = 0;
    bool FIsLoaded = false;
};

// The form in which the library receives a path: every "\" replaced by "/".
std::string RecognizerPath(const std::string& path);

// The program's global instance, created at unit start and freed at unit end.
extern TRecognizeImage* RecognizeImage;
// With later set, the global instance's library waits for LoadRecognizerInBackground (the main
// window calls it once its first picture is shown).
void InitRecognizer(bool later = false);
void LoadRecognizerInBackground();
void FinalizeRecognizer();
