#pragma once
// The main thread's event loop as the program runs it: blocked until an event, a timer or a
// worker's post wakes it. Figures measured while a bench polls the loop itself would carry the
// bench's own wake-ups (hundreds a second) and its polling delay.
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace bench {

// Runs the main loop for the given time.
inline void runMainLoop(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, [&] { loop.quit(); });
    loop.exec();
}

// Runs the main loop until done() holds (looked at every 10 ms) or the time is over; says
// whether done() holds.
inline bool runMainLoopUntil(const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(int(seconds * 1000), &loop, [&] { loop.quit(); });
    loop.exec();
    return done();
}

} // namespace bench
