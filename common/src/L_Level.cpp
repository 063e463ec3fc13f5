#include "qarn/L_Level.h"

#include <cmath>
#include <cstdlib>

namespace qarn {
namespace {

#include "LevelFactors.inc"

// ln(10) x 0.1: every conversion between dB and energy goes through it.
const double kDbToExponent = static_cast<double>(std::log(10.0L) * 0.1L);

constexpr double kMaxDb = 200.0;
constexpr int kMaxCentiDb = 20000;
constexpr int kMinCentiDb = -20000;

// 10^(D x place) for the signed decimal digit D of a level.
long double PlaceFactor(const double* table, int lowestDigit, int digit) {
    return table[digit - lowestDigit];
}

} // namespace

bool FloatEqual(double x, double y, double tolerance) {
    return std::fabs(static_cast<long double>(x) - y) <= std::fabs(tolerance);
}

bool FloatGreater(double x, double y, double tolerance) {
    return !FloatEqual(x, y, tolerance) && x > y;
}

int ClampInt(int value, int lo, int hi) {
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

double FloatMod(double x, double y) {
    if (std::fabs(x) > 1e10 || y == 0)
        return 0;
    const long double quotient = std::trunc(static_cast<long double>(x) / y);
    return static_cast<double>(x - y * quotient);
}

double DbToEnergy(double level) {
    if (!(level > -kMaxDb))
        return 0;
    if (level >= kMaxDb)
        level = kMaxDb;
    return static_cast<double>(std::exp(static_cast<long double>(level) * kDbToExponent));
}

double EnergyToDb(double energy) {
    if (energy <= 0)
        return -kMaxDb;
    const auto level =
        static_cast<double>(std::log(static_cast<long double>(energy)) / kDbToExponent);
    return level < kMaxDb ? level : kMaxDb;
}

// Works digit by digit so that whole decibels give exact powers of ten.
double CentiDbToEnergy(int level) {
    if (level < kMinCentiDb + 1)
        return 0;
    if (level > kMaxCentiDb)
        level = kMaxCentiDb;
    const int sign = level < 0 ? -1 : 1;
    int rest = std::abs(level);
    const int units = sign * (rest % 10);
    rest /= 10;
    const int tens = sign * (rest % 10);
    rest /= 10;
    const int hundreds = sign * (rest % 10);
    rest /= 10;
    const int thousands = sign * (rest % 10);
    const int tenThousands = sign * (rest / 10);

    long double energy = PlaceFactor(kTenThousandsFactor, -2, tenThousands);
    energy *= PlaceFactor(kThousandsFactor, -9, thousands);
    energy *= PlaceFactor(kHundredsFactor, -9, hundreds);
    energy *= PlaceFactor(kTensFactor, -9, tens);
    energy *= PlaceFactor(kUnitsFactor, -9, units);
    return static_cast<double>(energy);
}

int EnergyToCentiDb(double energy) {
    if (energy <= 0)
        return kMinCentiDb;
    const double level = EnergyToDb(energy);
    if (level <= -kMaxDb)
        return kMinCentiDb;
    if (level >= kMaxDb)
        return kMaxCentiDb;
    return static_cast<int>(std::nearbyint(static_cast<long double>(level) * 100));
}

int AddCentiDb(int a, int b) {
    return EnergyToCentiDb(CentiDbToEnergy(a) + CentiDbToEnergy(b));
}

int SumCentiDb(std::span<const std::int16_t> levels) {
    double sum = 0;
    for (const std::int16_t level : levels)
        sum += CentiDbToEnergy(level);
    return EnergyToCentiDb(sum);
}

double RoundToDecimals(int decimals, double x) {
    if (decimals < -9 || decimals > 9)
        return x;
    const long double up = decimals > 0 ? 10.0L : 0.1L;
    const long double down = decimals > 0 ? 0.1L : 10.0L;
    const int steps = std::abs(decimals);

    double scaled = x;
    for (int i = 0; i < steps; ++i)
        scaled = static_cast<double>(scaled * up);
    const double magnitude = std::fabs(scaled);
    if (magnitude >= 1e-39 && magnitude <= 1e38) {
        scaled = scaled >= 0 ? static_cast<double>(std::trunc(scaled + 0.5L))
                             : static_cast<double>(-std::trunc(0.5L - scaled));
    }
    for (int i = 0; i < steps; ++i)
        scaled = static_cast<double>(scaled * down);
    return scaled;
}

void FillLevelSet(TLevelSet& levels, std::int16_t value) {
    levels.fill(value);
}

void FillBandLevelSet(TBandLevelSet& levels, std::int16_t value) {
    for (auto& row : levels)
        row.fill(value);
}

} // namespace qarn
