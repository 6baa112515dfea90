/*
 * Moves the credits' dots and lines one frame at a time, as plain integers. SetupBalls gives the
 * dots their places and speeds, Start puts the lines below the bottom edge, and Step then advances
 * both. All chance comes from one generator that the animation owns.
 */
#include "about/credits_animation.h"

#include <chrono>

namespace orvandel {

ClockRandom::ClockRandom()
    : engine_(static_cast<std::minstd_rand::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())) {}

int ClockRandom::Next(int n) {
    // The distribution needs a range that is not empty; n = 0 would ask for 0 to -1.
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

CreditsAnimation::CreditsAnimation(std::unique_ptr<CreditsRandom> random)
    : random_(random ? std::move(random) : std::make_unique<ClockRandom>()) {}

// Takes five numbers per dot, in the order X, Y, quadrant, dx, dy. A scripted sequence depends on
// that order.
void CreditsAnimation::SetupBalls(int width, int height) {
    for (CreditsBall& b : balls_) {
        b.X = random_->Next(width) + 1;
        b.Y = random_->Next(height) + 1;
        const int quadrant = random_->Next(4);
        const int dx = Speed();
        const int dy = Speed();
        // Quadrant 0 flies right and down, 1 left and down, 2 right and up, 3 left and up.
        b.DX = (quadrant == 1 || quadrant == 3) ? -dx : dx;
        b.DY = (quadrant == 2 || quadrant == 3) ? -dy : dy;
    }
}

bool CreditsAnimation::SetNumberBalls(int value) {
    // The upper limit equals the size of the array, which keeps Step's index in range.
    if (started_ || value < 0 || value > kMaxNumberBalls) return false;
    numberBalls_ = value;
    return true;
}

bool CreditsAnimation::SetIncrement(int value) {
    if (value == increment_ || value < kMinIncrement || value > kMaxIncrement) return false;
    increment_ = value;
    return true;
}

void CreditsAnimation::Start(int height) {
    started_ = true;
    scrollY_ = height + 1;
}

void CreditsAnimation::Step(int width, int height, int lineHeight, int lineCount) {
    for (int i = 0; i < numberBalls_; ++i) {
        CreditsBall& b = balls_[static_cast<std::size_t>(i)];
        b.X += b.DX;
        b.Y += b.DY;
        if (b.X < 0) {
            b.X = 1;
            b.DX = Speed();
        } else if (b.X > width) {
            b.X = width - 1;
            b.DX = -Speed();
        }
        if (b.Y < 0) {
            b.Y = 1;
            b.DY = Speed();
        } else if (b.Y > height) {
            b.Y = height - 1;
            b.DY = -Speed();
        }
    }
    // With 16 lines of 10 pixels, the scroll restarts once it falls below -170.
    scrollY_ -= increment_;
    // Once the last line has left the top, the lines come in from the bottom again.
    if (static_cast<long long>(scrollY_) <
        -(static_cast<long long>(lineHeight) * lineCount) - 10)
        scrollY_ = height + 1;
}

int CentredLineX(int width, int lineWidth) {
    const int twice = width - lineWidth;  // twice the exact left edge
    // A difference of 3 gives 1, which is odd and becomes 2; 5 gives 2 and stays. For -3, division
    // gives -1, the floor -2, and that stays.
    int half = twice / 2;
    if (twice % 2 != 0 && twice < 0) --half;  // floor for negative odd values
    if (twice % 2 != 0 && half % 2 != 0) ++half;  // x.5: the even neighbour
    return half;
}

}  // namespace orvandel
