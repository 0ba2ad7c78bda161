#include "content/CMd5Lanes.h"

#include <cstdint>
#include <cstring>
#include <limits>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// The vector code relies on GCC's and Clang's vector types, per-function targets and processor
// check; in other builds supports() accepts width 1 alone.
#define TWINSIFT_MD5_VECTORS 1
// GCC 12 takes the placeholder operand of its own AVX-512 shuffles for an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace {
constexpr quint32 kInit[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// One additive constant per step, indexed by the step number i of TS_STEP.
constexpr quint32 K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The MD5 compression of nBlocks blocks in N lanes, V holding one word of each lane (a plain
// word when N is 1). load(m, ppData, iBlock) puts word g of every lane's block iBlock in m[g].
// Written once for every width; each width is compiled for its own instructions below.
template <typename V, int N>
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline void
compress(quint32* pState, const unsigned char* const* ppData, size_t nBlocks,
         void (*load)(V*, const unsigned char* const*, size_t))
{
    V a, b, c, d;
    std::memcpy(&a, pState, sizeof(V));
    std::memcpy(&b, pState + N, sizeof(V));
    std::memcpy(&c, pState + 2 * N, sizeof(V));
    std::memcpy(&d, pState + 3 * N, sizeof(V));
    for (size_t iBlock = 0; iBlock < nBlocks; ++iBlock) {
        V m[16];
        load(m, ppData, iBlock);
        const V a0 = a, b0 = b, c0 = c, d0 = d;
#define TS_ROL(x, s) (((x) << (s)) | ((x) >> (32 - (s))))
// Each function adds itself to t = w + m[g] + K[i], which does not wait for x (the step
// before's result), and works first on what does not wait for x either: G's two halves are
// disjoint, so they are added, not or-ed, and H takes y ^ z first. One operation less on the
// chain in half the steps, 10 % faster alone and in the lanes.
#define TS_F(t, x, y, z) ((t) + ((z) ^ ((x) & ((y) ^ (z)))))
#define TS_G(t, x, y, z) (((t) + ((y) & ~(z))) + ((x) & (z)))
#define TS_H(t, x, y, z) ((t) + ((x) ^ ((y) ^ (z))))
#define TS_I(t, x, y, z) ((t) + ((y) ^ ((x) | ~(z))))
#define TS_STEP(f, w, x, y, z, g, i, s) w = x + TS_ROL(f(w + m[g] + K[i], x, y, z), s)
#define TS_ROUND(f, g0, g1, g2, g3, i, s0, s1, s2, s3)                                                       \
    TS_STEP(f, a, b, c, d, g0, i, s0);                                                                       \
    TS_STEP(f, d, a, b, c, g1, i + 1, s1);                                                                   \
    TS_STEP(f, c, d, a, b, g2, i + 2, s2);                                                                   \
    TS_STEP(f, b, c, d, a, g3, i + 3, s3)
        TS_ROUND(TS_F, 0, 1, 2, 3, 0, 7, 12, 17, 22);
        TS_ROUND(TS_F, 4, 5, 6, 7, 4, 7, 12, 17, 22);
        TS_ROUND(TS_F, 8, 9, 10, 11, 8, 7, 12, 17, 22);
        TS_ROUND(TS_F, 12, 13, 14, 15, 12, 7, 12, 17, 22);
        TS_ROUND(TS_G, 1, 6, 11, 0, 16, 5, 9, 14, 20);
        TS_ROUND(TS_G, 5, 10, 15, 4, 20, 5, 9, 14, 20);
        TS_ROUND(TS_G, 9, 14, 3, 8, 24, 5, 9, 14, 20);
        TS_ROUND(TS_G, 13, 2, 7, 12, 28, 5, 9, 14, 20);
        TS_ROUND(TS_H, 5, 8, 11, 14, 32, 4, 11, 16, 23);
        TS_ROUND(TS_H, 1, 4, 7, 10, 36, 4, 11, 16, 23);
        TS_ROUND(TS_H, 13, 0, 3, 6, 40, 4, 11, 16, 23);
        TS_ROUND(TS_H, 9, 12, 15, 2, 44, 4, 11, 16, 23);
        TS_ROUND(TS_I, 0, 7, 14, 5, 48, 6, 10, 15, 21);
        TS_ROUND(TS_I, 12, 3, 10, 1, 52, 6, 10, 15, 21);
        TS_ROUND(TS_I, 8, 15, 6, 13, 56, 6, 10, 15, 21);
        TS_ROUND(TS_I, 4, 11, 2, 9, 60, 6, 10, 15, 21);
#undef TS_ROUND
#undef TS_STEP
#undef TS_I
#undef TS_H
#undef TS_G
#undef TS_F
#undef TS_ROL
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    std::memcpy(pState, &a, sizeof(V));
    std::memcpy(pState + N, &b, sizeof(V));
    std::memcpy(pState + 2 * N, &c, sizeof(V));
    std::memcpy(pState + 3 * N, &d, sizeof(V));
}

// Put together from bytes, so it needs no alignment and gives the same on any byte order: 01 02 00
// 00 becomes 0x0201, 513. The casts keep the shift by 24 out of signed int.
quint32 littleEndianWord(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// One lane: its four words gathered from the lane layout, compressed, and put back.
void compressOne(quint32* pState, int iWidth, int iLane, const unsigned char* pData, size_t nBlocks)
{
    quint32 state[4];
    // Word k of a lane is at k * iWidth + iLane: with width 8, lane 3 has its words at 3, 11, 19
    // and 27.
    for (int k = 0; k < 4; ++k)
        state[k] = pState[k * iWidth + iLane];
    compress<quint32, 1>(state, &pData, nBlocks,
                         [](quint32* m, const unsigned char* const* ppData, size_t iBlock) {
                             for (int g = 0; g < 16; ++g)
                                 m[g] = littleEndianWord(ppData[0] + iBlock * 64 + 4 * g);
                         });
    for (int k = 0; k < 4; ++k)
        pState[k * iWidth + iLane] = state[k];
}

#ifdef TWINSIFT_MD5_VECTORS
typedef quint32 V16 __attribute__((vector_size(64)));
typedef quint32 V8 __attribute__((vector_size(32)));

// Sixteen lanes' blocks loaded whole and turned into sixteen words of every lane in registers
// (a 16 x 16 transposition in four rounds of shuffles), far cheaper than word-by-word copies.
__attribute__((target("avx512f"), always_inline)) inline void
load16(V16* m, const unsigned char* const* ppData, size_t iBlock)
{
    __m512i r[16], t[16];
    // Unaligned loads, because a message may begin at any address. x86 is little-endian like MD5's
    // words, so no bytes need swapping.
    for (int l = 0; l < 16; ++l)
        r[l] = _mm512_loadu_si512(ppData[l] + iBlock * 64);
    // Interleaves the words of neighbouring lanes within each 128-bit part: part 0 of t[0] is word
    // 0 of lanes 0 and 1, then word 1 of lanes 0 and 1.
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // Joins two pairs of lanes: part 0 of r[0] becomes word 0 of lanes 0 to 3, and part 0 of r[1]
    // their word 1.
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    // r[4q + k] now holds, in its 128-bit part p, word 4p + k of lanes 4q to 4q + 3.
    for (int i = 0; i < 4; ++i) {
        // 0x88 takes parts 0 and 2 of both operands, 0xDD parts 1 and 3. So t[0] has words 0 and 8
        // of lanes 0 to 3, then of lanes 4 to 7, and t[4] has words 4 and 12.
        t[i] = _mm512_shuffle_i32x4(r[i], r[4 + i], 0x88);
        t[4 + i] = _mm512_shuffle_i32x4(r[i], r[4 + i], 0xDD);
        t[8 + i] = _mm512_shuffle_i32x4(r[8 + i], r[12 + i], 0x88);
        t[12 + i] = _mm512_shuffle_i32x4(r[8 + i], r[12 + i], 0xDD);
    }
    for (int i = 0; i < 8; ++i) {
        // The same selection again brings the lanes together: m[0] gets word 0 of lanes 0 to 15
        // from t[0] and t[8], and m[8] gets their word 8.
        m[i] = V16(_mm512_shuffle_i32x4(t[i], t[8 + i], 0x88));
        m[8 + i] = V16(_mm512_shuffle_i32x4(t[i], t[8 + i], 0xDD));
    }
}

// compress() is forced inline, so its steps are compiled here with this function's AVX-512 target.
// The processor must support it before this is called.
__attribute__((target("avx512f"))) void compress16(quint32* pState, const unsigned char* const* ppData,
                                                   size_t nBlocks)
{
    compress<V16, 16>(pState, ppData, nBlocks, load16);
}

__attribute__((target("avx2"), always_inline)) inline void load8(V8* m, const unsigned char* const* ppData,
                                                                 size_t iBlock)
{
    alignas(32) quint32 words[16][8];
    for (int l = 0; l < 8; ++l) {
        for (int g = 0; g < 16; ++g)
            words[g][l] = littleEndianWord(ppData[l] + iBlock * 64 + 4 * g);
    }
    for (int g = 0; g < 16; ++g)
        std::memcpy(&m[g], words[g], sizeof(V8));
}

__attribute__((target("avx2"))) void compress8(quint32* pState, const unsigned char* const* ppData,
                                               size_t nBlocks)
{
    compress<V8, 8>(pState, ppData, nBlocks, load8);
}
#pragma GCC diagnostic pop
#endif
} // namespace

// Asks the processor the program is running on, not the one it was built on. Widths other than 1,
// 8 and 16 are refused.
bool CMd5Lanes::supports(int iWidth)
{
    if (iWidth == 1)
        return true;
#ifdef TWINSIFT_MD5_VECTORS
    if (iWidth == 16)
        return __builtin_cpu_supports("avx512f");
    if (iWidth == 8)
        return __builtin_cpu_supports("avx2");
#endif
    return false;
}

int CMd5Lanes::widest()
{
    static const int s_iWidest = supports(16) ? 16 : supports(8) ? 8 : 1;
    return s_iWidest;
}

// An unsupported width falls back to 1, not to the next narrower one: 16 on a processor with only
// AVX2 gives 1. Callers should go by width().
CMd5Lanes::CMd5Lanes(int iWidth) : m_iWidth(supports(iWidth) ? iWidth : 1)
{
    for (int l = 0; l < m_iWidth; ++l)
        start(l);
}

void CMd5Lanes::start(int iLane)
{
    for (int k = 0; k < 4; ++k)
        m_state[k * m_iWidth + iLane] = kInit[k];
}

void CMd5Lanes::blocks(const unsigned char* const* ppData, size_t nBlocks)
{
#ifdef TWINSIFT_MD5_VECTORS
    // The constructor let only a supported width through, so the vector code is not reached
    // without its instructions.
    if (m_iWidth == 16)
        return compress16(m_state, ppData, nBlocks);
    if (m_iWidth == 8)
        return compress8(m_state, ppData, nBlocks);
#endif
    for (int l = 0; l < m_iWidth; ++l)
        single(l, ppData[l], nBlocks);
}

void CMd5Lanes::single(int iLane, const unsigned char* pData, size_t nBlocks)
{
    compressOne(m_state, m_iWidth, iLane, pData, nBlocks);
}

// Works through single(), so the other lanes keep their state. iTotal also counts the bytes
// already given as blocks. The lane needs start() before its next message.
std::array<unsigned char, 16> CMd5Lanes::finish(int iLane, const unsigned char* pTail, size_t iTail,
                                                quint64 iTotal)
{
    // The tail, a 0x80 byte, zeros, and the length in bits: one block, or two when the tail
    // leaves no room for the length.
    unsigned char last[128] = {};
    if (iTail > 0) // an empty message may have no bytes at all
        std::memcpy(last, pTail, iTail);
    last[iTail] = 0x80;
    // The 0x80 byte and the length take nine bytes: a tail of 55 fills one block exactly, while
    // one of 56 would need 65.
    const size_t nBlocks = iTail < 56 ? 1 : 2;
    const quint64 iBits = iTotal * 8;
    // The length goes low byte first into the last eight bytes: a message of 3 bytes has 24 bits,
    // so byte 56 is 24 and the seven after it stay 0.
    for (int i = 0; i < 8; ++i)
        last[nBlocks * 64 - 8 + i] = static_cast<unsigned char>(iBits >> (8 * i));
    single(iLane, last, nBlocks);
    std::array<unsigned char, 16> digest;
    for (int k = 0; k < 4; ++k) {
        const quint32 w = m_state[k * m_iWidth + iLane];
        for (int i = 0; i < 4; ++i)
            digest[static_cast<size_t>(4 * k + i)] = static_cast<unsigned char>(w >> (8 * i));
    }
    return digest;
}

void CMd5Lanes::advance(const Feed (&feeds)[kMaxWidth], size_t (&used)[kMaxWidth])
{
    int iActive = 0;
    for (int l = 0; l < m_iWidth; ++l) {
        used[l] = 0;
        iActive += feeds[l].pData ? 1 : 0;
    }
    if (iActive < kMinLanes || m_iWidth == 1) {
        for (int l = 0; l < m_iWidth; ++l) {
            if (!feeds[l].pData)
                continue;
            const size_t nBlocks = feeds[l].iBytes / 64;
            single(l, feeds[l].pData, nBlocks);
            used[l] = 64 * nBlocks;
        }
        return;
    }
    size_t nBlocks = std::numeric_limits<size_t>::max();
    const unsigned char* pAny = nullptr;
    for (int l = 0; l < m_iWidth; ++l) {
        if (feeds[l].pData) {
            nBlocks = qMin(nBlocks, feeds[l].iBytes / 64);
            pAny = feeds[l].pData;
        }
    }
    // A lane without work reads another's bytes; what it computes is never used (and it is
    // started again before it takes a message).
    const unsigned char* ppData[kMaxWidth];
    for (int l = 0; l < m_iWidth; ++l)
        ppData[l] = feeds[l].pData ? feeds[l].pData : pAny;
    blocks(ppData, nBlocks);
    for (int l = 0; l < m_iWidth; ++l) {
        if (feeds[l].pData)
            used[l] = 64 * nBlocks;
    }
}

void CMd5Lanes::digestAll(const std::vector<Message>& messages,
                          std::vector<std::array<unsigned char, 16>>& digests)
{
    digests.resize(messages.size());
    int lanes[kMaxWidth];   // the message of each lane, -1 for none
    size_t used[kMaxWidth]; // its bytes given to the MD5
    size_t iNext = 0;
    for (int l = 0; l < m_iWidth; ++l)
        lanes[l] = -1;
    for (;;) {
        // Every lane holds a message with a whole block left, or none.
        Feed feeds[kMaxWidth] = {};
        int iActive = 0;
        for (int l = 0; l < m_iWidth; ++l) {
            for (;;) {
                if (lanes[l] < 0) {
                    if (iNext == messages.size())
                        break;
                    lanes[l] = int(iNext++);
                    used[l] = 0;
                    start(l);
                }
                const Message& message = messages[size_t(lanes[l])];
                if (message.iSize - used[l] >= 64)
                    break;
                digests[size_t(lanes[l])] =
                    finish(l, message.pData + used[l], message.iSize - used[l], quint64(message.iSize));
                lanes[l] = -1;
            }
            if (lanes[l] >= 0) {
                const Message& message = messages[size_t(lanes[l])];
                feeds[l] = {message.pData + used[l], message.iSize - used[l]};
                ++iActive;
            }
        }
        if (iActive == 0)
            return;
        size_t taken[kMaxWidth];
        advance(feeds, taken);
        for (int l = 0; l < m_iWidth; ++l)
            used[l] += taken[l];
    }
}
