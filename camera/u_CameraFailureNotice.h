#pragma once
// TCameraFailureNotice: the one notice of a camera that could not start, shared by the main window
// and the two camera windows.
#include <functional>
#include <memory>
#include <utility>

// Tells that a camera could not start (its preview, a resume or a recording: the camera is busy,
// or its USB bus has no room for another stream), once for all the failures of one user action.
// The action's entry point holds an Action for as long as it runs: every failure inside it is
// told at most once, whatever event loops run meanwhile (a message box, the camera's waits). A
// failure the camera control raises (its OnError) is told when the outermost action ends; a caller
// that tells at once, or in words of its own, counts, so the later notice adds nothing. A failure
// outside any action is told once the main loop has come round.
class TCameraFailureNotice {
public:
    explicit TCameraFailureNotice(std::function<void()> show) : FShow(std::move(show)) {}
    ~TCameraFailureNotice();
    TCameraFailureNotice(const TCameraFailureNotice&) = delete;
    TCameraFailureNotice& operator=(const TCameraFailureNotice&) = delete;

    // One user action (nested actions count as the outermost one). Safe when the notice goes
    // before the action ends.
    class Action {
    public:
        explicit Action(TCameraFailureNotice& notice);
        ~Action();
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;

    private:
        TCameraFailureNotice& FNotice;
        std::weak_ptr<char> FAlive;
    };

    void TellLater();   // from the camera's OnError
    void TellNow();     // shows now, unless this action was told already
    void Told();        // the caller told it in its own words
    // Marks this action told; true when it was not told before, so that the caller tells it now
    // in its own words (and does what goes with telling it only once).
    bool FirstTelling();

private:
    void Enter() { ++FDepth; }
    void Leave();
    void EnsureAction();
    std::function<void()> FShow;
    int FDepth = 0;
    bool FImplicit = false;   // an action opened by a failure outside any, ended by a posted task
    bool FPending = false, FShown = false;
    std::shared_ptr<char> FAlive = std::make_shared<char>();
};
