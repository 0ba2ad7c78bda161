#pragma once

#include <QtGlobal>

#include <array>

// A picture's fingerprint, from a two-dimensional DCT of the picture made grey and 32 by 32
// pixels, and its colour:
//   - the 63 lowest frequencies (the constant term left out), each to one byte, scaled so that
//     the largest is 127: compared by the cosine of their angle, which brightness and contrast do
//     not move (they change the constant term and every coefficient in proportion), nor much
//     resizing, re-compression or a change of format (which touch the high frequencies);
//   - their signs as 63 bits, for finding candidates in an index by the Hamming distance;
//   - the mean of each colour-difference channel (Cb, Cr), which tells a picture from the same
//     scene in other colours (a wallpaper's light and dark versions).
// Turning and mirroring move coefficients in known ways (a mirror negates those of odd
// frequency across it, a transpose swaps the two frequencies), so the fingerprints of the eight
// turns and mirrors are made from the fingerprint alone.
struct CPictureHash
{
    static constexpr int kBits = 63;

    quint64 iBits = 0;
    std::array<qint8, kBits> coefficients{};
    qint16 iCb = 0; // 0 grey; -128 to 127
    qint16 iCr = 0;

    static constexpr int kSide = 32;
    // From a picture made 32 by 32 pixels (0xAARRGGBB, row by row).
    static CPictureHash of(const quint32* pPixels);
    // The picture turned or mirrored: 0 itself, 1 mirrored left to right, 2 top to bottom,
    // 3 both (half a turn), 4 to 7 the same with rows and columns swapped (quarter turns and the
    // mirrors across the diagonals).
    CPictureHash turned(int iTurn) const;
    static int distance(quint64 a, quint64 b);
    // The cosine between two fingerprints' coefficients: 1 alike, 0 unrelated.
    static double likeness(const CPictureHash& a, const CPictureHash& b);
    // The larger colour-difference channel's difference of their means.
    static int colourDistance(const CPictureHash& a, const CPictureHash& b);
};
