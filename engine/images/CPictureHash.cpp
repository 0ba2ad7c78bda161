#include "images/CPictureHash.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kSide = CPictureHash::kSide; // the picture's side before the transform
constexpr int kLow = 8;                    // the frequencies kept in each direction

// cos(pi (2x + 1) u / 64) for the kept frequencies u.
struct Cosines
{
    float value[kLow][kSide];
    Cosines()
    {
        for (int u = 0; u < kLow; ++u) {
            for (int x = 0; x < kSide; ++x)
                value[u][x] = float(std::cos(M_PI * (2 * x + 1) * u / (2.0 * kSide)));
        }
    }
};

// The place of frequency (u down, v across); (0, 0), the constant term, has none.
constexpr int placeOf(int u, int v)
{
    return u * kLow + v - 1;
}
} // namespace

CPictureHash CPictureHash::of(const quint32* pPixels)
{
    CPictureHash hash;
    static const Cosines cosines;
    // Grey (BT.601 luma) and the colour differences' sums, in one pass.
    float grey[kSide][kSide];
    double fCb = 0;
    double fCr = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const quint32 iPixel = pPixels[y * kSide + x];
            const float r = float((iPixel >> 16) & 0xff);
            const float g = float((iPixel >> 8) & 0xff);
            const float b = float(iPixel & 0xff);
            const float fY = 0.299f * r + 0.587f * g + 0.114f * b;
            grey[y][x] = fY;
            fCb += 0.564 * (b - fY);
            fCr += 0.713 * (r - fY);
        }
    }
    hash.iCb = qint16(std::lround(std::clamp(fCb / (kSide * kSide), -128.0, 127.0)));
    hash.iCr = qint16(std::lround(std::clamp(fCr / (kSide * kSide), -128.0, 127.0)));
    // Rows first: each row's kept frequencies across, then down the columns of those.
    float across[kSide][kLow];
    for (int y = 0; y < kSide; ++y) {
        for (int v = 0; v < kLow; ++v) {
            float fSum = 0;
            for (int x = 0; x < kSide; ++x)
                fSum += grey[y][x] * cosines.value[v][x];
            across[y][v] = fSum;
        }
    }
    float coefficients[kBits];
    float fLargest = 0;
    for (int u = 0; u < kLow; ++u) {
        for (int v = 0; v < kLow; ++v) {
            if (u == 0 && v == 0)
                continue;
            float fSum = 0;
            for (int y = 0; y < kSide; ++y)
                fSum += across[y][v] * cosines.value[u][y];
            coefficients[placeOf(u, v)] = fSum;
            fLargest = std::max(fLargest, std::abs(fSum));
        }
    }
    // The bits are the signs of the bytes: a coefficient that rounds to zero has none.
    for (int i = 0; i < kBits; ++i) {
        const qint8 iValue = qint8(fLargest > 0 ? std::lround(coefficients[i] * 127 / fLargest) : 0);
        hash.coefficients[size_t(i)] = iValue;
        if (iValue > 0)
            hash.iBits |= quint64(1) << i;
    }
    return hash;
}

CPictureHash CPictureHash::turned(int iTurn) const
{
    const bool bSwap = iTurn >= 4;
    const bool bAcross = iTurn & 1;
    const bool bDown = iTurn & 2;
    CPictureHash turned;
    turned.iCb = iCb;
    turned.iCr = iCr;
    for (int u = 0; u < kLow; ++u) {
        for (int v = 0; v < kLow; ++v) {
            if (u == 0 && v == 0)
                continue;
            // A mirror left to right negates the odd frequencies across; top to bottom, down.
            const bool bNegate = (bAcross && (v & 1)) != (bDown && (u & 1));
            const int iFrom = placeOf(u, v);
            const int iTo = bSwap ? placeOf(v, u) : iFrom;
            const qint8 iValue = coefficients[size_t(iFrom)];
            const qint8 iTurned = bNegate ? qint8(-iValue) : iValue;
            turned.coefficients[size_t(iTo)] = iTurned;
            if (iTurned > 0)
                turned.iBits |= quint64(1) << iTo;
        }
    }
    return turned;
}

int CPictureHash::distance(quint64 a, quint64 b)
{
    return int(qPopulationCount(a ^ b));
}

double CPictureHash::likeness(const CPictureHash& a, const CPictureHash& b)
{
    qint64 iDot = 0;
    qint64 iA = 0;
    qint64 iB = 0;
    for (int i = 0; i < kBits; ++i) {
        iDot += int(a.coefficients[size_t(i)]) * int(b.coefficients[size_t(i)]);
        iA += int(a.coefficients[size_t(i)]) * int(a.coefficients[size_t(i)]);
        iB += int(b.coefficients[size_t(i)]) * int(b.coefficients[size_t(i)]);
    }
    return iA == 0 || iB == 0 ? 0.0 : double(iDot) / std::sqrt(double(iA) * double(iB));
}

int CPictureHash::colourDistance(const CPictureHash& a, const CPictureHash& b)
{
    return std::max(std::abs(a.iCb - b.iCb), std::abs(a.iCr - b.iCr));
}
