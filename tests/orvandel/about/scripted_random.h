#pragma once

#include "about/credits_animation.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

namespace support {

// A generator that hands out the values it was given, in order, and notes each range asked
// for; when it runs dry it answers 0.
class ScriptedRandom : public orvandel::CreditsRandom {
public:
    ScriptedRandom(std::initializer_list<int> values, std::vector<int>* asked = nullptr)
        : values_(values), asked_(asked) {}
    int Next(int n) override {
        if (asked_) asked_->push_back(n);
        if (values_.empty()) return 0;
        const int v = values_.front();
        values_.pop_front();
        EXPECT_TRUE(v >= 0 && v < n) << v << " out of 0.." << n - 1;
        return v;
    }

private:
    std::deque<int> values_;
    std::vector<int>* asked_;
};

}  // namespace support
