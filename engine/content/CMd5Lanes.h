#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// MD5 of several messages at once, one in each lane of the processor's vector registers.
// One message's MD5 is a chain of dependent steps that no processor runs faster than about
// 0.8 GB/s here; sixteen messages side by side in AVX-512 registers run at 5 GB/s together,
// each at a third of that speed. Worth it while at least three lanes have work, so a caller
// runs the few messages that are left alone (single()), where a lane costs what one chain does.
//
// The caller feeds whole 64-byte blocks and ends each message with its last bytes (finish());
// the result is the message's plain MD5.
class CMd5Lanes
{
public:
    static constexpr int kMaxWidth = 16;
    // The widest the processor supports: 16 (AVX-512), 8 (AVX2) or 1.
    static int widest();
    // Whether a width is one this processor can run: 1 always, 8 and 16 with the instructions.
    static bool supports(int iWidth);

    explicit CMd5Lanes(int iWidth = widest());
    int width() const { return m_iWidth; }

    // Starts a new message in a lane.
    void start(int iLane);
    // nBlocks 64-byte blocks of every lane, lane l's from ppData[l]; a lane without work points
    // at any nBlocks * 64 readable bytes and its state is to be started again before use.
    void blocks(const unsigned char* const* ppData, size_t nBlocks);
    // nBlocks 64-byte blocks of one lane alone.
    void single(int iLane, const unsigned char* pData, size_t nBlocks);
    // Ends the lane's message: its last iTail bytes (fewer than 64), iTotal bytes in all.
    std::array<unsigned char, 16> finish(int iLane, const unsigned char* pTail, size_t iTail, quint64 iTotal);

    // One step of the lanes' messages: feeds[l] is what lane l has in hand (a null pData for a
    // lane without work), at least one whole block for a lane with work. Runs whole blocks of
    // every lane with work, side by side while at least kMinLanes lanes have work and each alone
    // otherwise, and gives the bytes each lane took in used[l]. Every caller that runs messages
    // side by side steps through this, whatever it reads them from.
    struct Feed
    {
        const unsigned char* pData;
        size_t iBytes;
    };
    void advance(const Feed (&feeds)[kMaxWidth], size_t (&used)[kMaxWidth]);

    // The MD5s of whole messages in memory, side by side: digests[i] of messages[i].
    struct Message
    {
        const unsigned char* pData;
        size_t iSize;
    };
    void digestAll(const std::vector<Message>& messages, std::vector<std::array<unsigned char, 16>>& digests);
    // Fewer lanes with work than this: each goes on alone, which then costs less.
    static constexpr int kMinLanes = 3;

private:
    int m_iWidth;
    // The four state words of every lane: a of lanes 0..width-1, then b, c and d.
    alignas(64) quint32 m_state[4 * kMaxWidth];
};
