#pragma once
// TCameraFailureNotice: the one notice of a camera that could not start, shared by the main window
// and the two camera windows.
#include <functional>
#include <utility>

// Tells that a camera could not start (its preview, a resume or a recording: the camera is busy,
// or its USB bus has no room for another stream), once for all the failures of one action. A
// failure the camera control raises (its OnError) is told once its handlers are left; a caller
// that tells at once, or in words of its own, counts, so the later notice adds nothing.
class TCameraFailureNotice {
public:
    explicit TCameraFailureNotice(std::function<void()> show) : FShow(std::move(show)) {}
    ~TCameraFailureNotice();
    TCameraFailureNotice(const TCameraFailureNotice&) = delete;
    TCameraFailureNotice& operator=(const TCameraFailureNotice&) = delete;

    void TellLater();   // from the camera's OnError
    void TellNow();     // shows now, unless this action was told already
    void Told();        // the caller told it in its own words

private:
    void Close();
    std::function<void()> FShow;
    bool FPending = false, FShown = false;
};
