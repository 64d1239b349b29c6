#pragma once
// What a replay hands on, in writing order, from the thread that runs it.

namespace virko {

class CReplaySink {
public:
    virtual ~CReplaySink() = default;
    // The current position moves to the point; nothing is drawn.
    virtual void MoveTo(int x, int y) = 0;
    // A line from the current position to the point, which becomes the current position.
    virtual void LineTo(int x, int y) = 0;
    // The replay's thread is at its end and has cleared its running flag:
    // the last call it makes.
    virtual void Ended() {}
};

}  // namespace virko
