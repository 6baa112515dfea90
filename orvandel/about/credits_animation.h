#pragma once

#include <array>
#include <memory>
#include <random>

namespace orvandel {

// The chance behind the credits' dots: Next(n) is an integer from 0 to n - 1 (0 when n is
// not positive). Tests put a scripted sequence in its place.
class CreditsRandom {
public:
    virtual ~CreditsRandom() = default;
    virtual int Next(int n) = 0;
};

// The generator the credits use unless told otherwise: seeded from the clock.
class ClockRandom : public CreditsRandom {
public:
    ClockRandom();
    int Next(int n) override;

private:
    std::minstd_rand engine_;
};

// One flying dot: its position and its velocity, in pixels and pixels per frame.
struct CreditsBall {
    int X = 0;
    int Y = 0;
    int DX = 0;
    int DY = 0;
    bool operator==(const CreditsBall&) const = default;
};

// What moves in the credits panel, without any drawing: the ten dots, the scroll position
// of the lines and the rules of the properties that steer them. The control draws what
// this computes, one Step per timer tick.
class CreditsAnimation {
public:
    static constexpr int kBalls = 10;
    static constexpr int kMaxNumberBalls = 10;
    static constexpr int kMinIncrement = 1;
    static constexpr int kMaxIncrement = 5;

    explicit CreditsAnimation(std::unique_ptr<CreditsRandom> random = nullptr);

    // All ten dots at a chance place inside a panel of this size, each with a chance
    // velocity of 1 to 3 pixels per frame in both directions.
    void SetupBalls(int width, int height);

    int NumberBalls() const { return numberBalls_; }
    // Taken only while stopped and within 0 to 10; true when taken.
    bool SetNumberBalls(int value);

    int Increment() const { return increment_; }
    // Taken only when it differs and lies within 1 to 5; true when taken.
    bool SetIncrement(int value);

    bool Started() const { return started_; }
    // Running again from the start: the lines begin just below the bottom edge of a panel
    // this high.
    void Start(int height);
    void Stop() { started_ = false; }

    // The top of the first line, less 3 pixels.
    int ScrollY() const { return scrollY_; }

    // One frame in a panel of this size, with lines `lineHeight` pixels apart: the first
    // NumberBalls dots move and bounce off the edges, then the lines move up by Increment
    // and start again from the bottom once the last one has left the top.
    void Step(int width, int height, int lineHeight, int lineCount);

    const std::array<CreditsBall, kBalls>& Balls() const { return balls_; }
    CreditsBall& Ball(int i) { return balls_.at(static_cast<std::size_t>(i)); }

    // Where line j's text begins at the top, in this frame.
    int LineTop(int lineHeight, int j) const { return lineHeight * j + scrollY_ + 3; }

private:
    int Speed() { return random_->Next(3) + 1; }

    std::unique_ptr<CreditsRandom> random_;
    std::array<CreditsBall, kBalls> balls_{};
    int numberBalls_ = 0;
    int increment_ = 1;
    bool started_ = false;
    int scrollY_ = 0;
};

// The left edge of a line `lineWidth` pixels wide centred in a panel `width` wide:
// width / 2 - lineWidth / 2, a half rounded to the even neighbour.
int CentredLineX(int width, int lineWidth);

}  // namespace orvandel
