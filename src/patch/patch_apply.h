// The two BSDIFN40 appliers. Both turn (old file, patch file) into the new
// file and give the same bytes; the caller picks one by its memory budget.
// They run synchronously on the caller's thread.
#pragma once

#include <cstddef>
#include <string>

namespace kvx::patch {

// The unit in which the streaming applier's long steps are processed and
// cancellation is checked (50 MiB), and the most either of its two working
// buffers may take.
inline constexpr size_t kWorkingBufferSize = 52428800;
// What the streaming applier's working buffers really take for large files:
// the first holds the new file's bytes in blocks that are written (and
// digested) one by one; the second a window on the old file and room for
// one block read apart from it.
inline constexpr size_t kNewBlockSize = size_t{1} << 20;
inline constexpr size_t kNewBlockCount = 4;
inline constexpr size_t kOldWindowSize = size_t{4} << 20;

// ApplyPatchStreaming results.
namespace streaming {
inline constexpr int kOk = 0;
inline constexpr int kPatchUnreadable = -1;  // detail: errno, or the container code
inline constexpr int kBadHeader = -2;        // < 32 bytes, other magic, negative length
inline constexpr int kOldUnreadable = -3;
inline constexpr int kNewNotCreated = -4;
inline constexpr int kControlBlockCut = -8;  // patch shorter than 32 + L_ctrl
inline constexpr int kDiffBlockCut = -9;     // patch shorter than 32 + L_ctrl + L_diff
inline constexpr int kNoFirstBuffer = -10;
inline constexpr int kNoSecondBuffer = -11;
inline constexpr int kApplyFailed = -12;  // detail: one of the kDetail values

inline constexpr int kDetailControlCut = -1;  // a control value cut off by the patch end
inline constexpr int kDetailBadCounts = -2;   // x or y negative, or p + x past N
inline constexpr int kDetailDiffStep = -3;    // diff step failed (or cancelled inside it)
inline constexpr int kDetailPastEnd = -4;     // p + x + y past N
inline constexpr int kDetailExtraStep = -5;   // extra step failed (or cancelled inside it)
inline constexpr int kDetailCancelled = -6;   // exitRequested between two triples
}  // namespace streaming

// Keeps only the inflated patch in memory and moves data through two
// working buffers of a few MiB (never more than 50 MiB each, nor more than
// the new / old file's size). Cancelled through exitRequested between
// triples and after every full 50 MiB chunk of a step. On failure the new
// file holds whatever was written so far and must not be used.
//
// When `new_md5` is given it receives, on success, the MD5 text of the
// bytes written to the new file, computed while they were written.
int ApplyPatchStreaming(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, int* detail, std::string* newMd5 = nullptr);

// Holds old, new and patch in memory. 0 on success, -1 on failure; the cause
// is printed to standard output, one line per failure. `new_md5` as for
// ApplyPatchStreaming.
int ApplyPatchInMemory(const std::string& oldPath, const std::string& newPath,
                       const std::string& patchPath, std::string* newMd5 = nullptr);

// "applying failed (the diff step failed)" and similar, for messages.
std::string StreamingResultText(int code, int detail);

}  // namespace kvx::patch
