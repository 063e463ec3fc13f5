// Sound-level arithmetic: decibels and relative energies, levels as integers in
// hundredths of a decibel, energetic sums, tolerant comparisons and rounding.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qarn {

// Markers written into 16-bit level fields; they never pass for a computed level.
inline constexpr std::int16_t kLevelNoResult = -25000;    // no result could be computed
inline constexpr std::int16_t kLevelUnknownItem = -30000; // the item asked for is unknown
inline constexpr std::int16_t kLevelNoItem = -20000;      // no such item (the arithmetic's floor)

// Six 16-bit levels in a row.
using TLevelSet = std::array<std::int16_t, 6>;
// Six rows of nine octave-band levels (31 Hz to 8 kHz), stored row after row.
using TBandLevelSet = std::array<std::array<std::int16_t, 9>, 6>;

bool FloatEqual(double x, double y, double tolerance);
bool FloatGreater(double x, double y, double tolerance);
int ClampInt(int value, int lo, int hi);
// Remainder of x / y truncated toward zero; 0 for abs(x) > 1e10 and for y = 0.
double FloatMod(double x, double y);

double DbToEnergy(double level);
double EnergyToDb(double energy);
double CentiDbToEnergy(int level);
int EnergyToCentiDb(double energy);
int AddCentiDb(int a, int b);
int SumCentiDb(std::span<const std::int16_t> levels);

// Rounds half away from zero to decimals places (-9..9; other values leave x as it is).
double RoundToDecimals(int decimals, double x);

void FillLevelSet(TLevelSet& levels, std::int16_t value);
void FillBandLevelSet(TBandLevelSet& levels, std::int16_t value);

} // namespace qarn
