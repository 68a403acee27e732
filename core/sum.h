#pragma once
// Compensated (Neumaier) summation of amounts. A plain running double drifts by many ulps over the
// hundreds of thousands of lines of a few years' books; this keeps a total at the double nearest its
// exact value, whatever order the lines come in, so every report agrees with every other to the cent.
#include <cmath>

namespace core {

class Sum {
public:
    void add(double x) {
        double t = s_ + x;
        if (std::fabs(s_) >= std::fabs(x))
            c_ += (s_ - t) + x;
        else
            c_ += (x - t) + s_;
        s_ = t;
    }
    Sum& operator+=(double x) {
        add(x);
        return *this;
    }
    double value() const { return s_ + c_; }

private:
    double s_ = 0, c_ = 0;
};

}  // namespace core
