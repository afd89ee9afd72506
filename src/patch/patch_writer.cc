/*
 * Turns old and new data into a compressed patch container. WritePatch indexes the old data, scans
 * segments of the new data against that index on several threads, and joins the results in segment
 * order, so it does not matter which thread finishes first. Each stage keeps its whole result in
 * memory for the next. Running out of memory is caught in the workers as well as around the whole
 * run, and is reported as false with a message. WritePatchFile adds reading the inputs and storing
 * the container, and removes an output it could not complete.
 */
#include "patch/patch_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "patch/bsdiff_scan.h"
#include "patch/chunked_deflate.h"
#include "patch/patch_container.h"
#include "patch/patch_file.h"
#include "patch/patch_format.h"
#include "patch/suffix_index.h"

namespace kvx::patch {
namespace {

// The new file is scanned in independent segments so that several cores
// can share the matching.
constexpr size_t kMaxSegments = 256;
constexpr unsigned kMaxThreads = 8;
// libdeflate's levels 10 to 12 search for the cheapest encoding of each
// block. On the patch of a real 280 MB executable, level 11 came out 4.5 %
// smaller than zlib's 9, and 12 only 0.1 % smaller than 11 at 1.6 times its
// time; 10 is as small as 11 on the control and extra blocks at 0.85 times
// its time. The diff block (new minus old bytes: zero runs between a few
// changed bytes) is where the search costs most, five times level 8's
// time for 5 % of that block (1.6 % of the patch): it takes level 8.
constexpr int kDeflateLevel = 10;
constexpr int kDiffBlockDeflateLevel = 8;
// Chunks are deflated independently, each on one core; at this size the
// history lost at their edges costs well under 0.1 %.
constexpr size_t kDeflateChunkSize = size_t{8} << 20;

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that one thread.
unsigned WorkerThreads() {
  return std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxThreads);
}

// Cuts the new data into ranges without gaps or overlaps, as each ends at the value the next
// starts from. 100 MiB in segments of 32 MiB gives 4 ranges of 25 MiB. Beyond kMaxSegments the
// ranges grow instead, and empty data still gives one empty range.
std::vector<std::pair<size_t, size_t>> PlanSegments(size_t newSize, size_t segmentSize) {
  // A segment size of 0 would divide by zero below.
  segmentSize = std::max<size_t>(segmentSize, 1);
  const size_t count =
      std::clamp<size_t>((newSize + segmentSize - 1) / segmentSize, 1, kMaxSegments);
  std::vector<std::pair<size_t, size_t>> segments;
  for (size_t i = 0; i < count; ++i) {
    segments.emplace_back(newSize * i / count, newSize * (i + 1) / count);
  }
  return segments;
}

// Runs the segments on worker threads (or inline when threads cannot be
// started), reporting progress from the calling thread.
bool ScanAll(std::span<const uint8_t> oldData, std::span<const uint8_t> newData,
             const SuffixIndex& index, const PatchWriterOptions& options,
             std::vector<ScanOutput>* outputs) {
  const PatchProgress& progress = options.progress;
  const auto segments = PlanSegments(newData.size(), options.segmentSize);
  // Every slot exists before a worker starts, so each worker fills the slots it claimed without a
  // lock and the vector is never resized under them.
  outputs->assign(segments.size(), ScanOutput());
  std::atomic<size_t> next{0};
  std::atomic<int64_t> scanned{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable done;
  size_t running = 0;

  auto work = [&] {
    // The shared counter gives each index to one worker. A failure stops further claims, but
    // segments already being scanned run to their end.
    for (size_t i = next++; i < segments.size() && !failed; i = next++) {
      // An exception that left a thread's function would end the process, so it becomes a flag
      // that ScanAll returns as false.
      try {
        ScanSegment(oldData, newData, segments[i].first, segments[i].second, index, &scanned,
                    &(*outputs)[i]);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    // Taken so that the count cannot drop between the reporting loop's test and its wait.
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    done.notify_all();
  };

  // PlanSegments returns at least one segment, which keeps the upper bound from falling below the
  // lower one.
  const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                                                std::min<unsigned>(kMaxThreads, segments.size()));
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the thread exists, because a quick worker may subtract itself before
        // emplace_back returns.
        ++running;
      }
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(mutex);
      // Takes back the count of the thread that did not start. The workers already running claim
      // all the segments between them.
      --running;
      break;
    }
  }
  if (workers.empty()) {
    // No other thread exists here, so the count needs no lock; work() takes the mutex itself.
    ++running;
    work();
  }
  // Reports until every worker is done, and once more after that, so the
  // caller always sees 100 % even when the work was quicker than one wait.
  int lastPercent = -1;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // Read before the percentage: once no worker runs, scanned is final, so the last round reports
    // the final value. A worker that ends during the callback is noticed in the next round.
    const bool finished = running == 0;
    const int64_t total = static_cast<int64_t>(newData.size());
    const int percent = total == 0 ? 100 : static_cast<int>(scanned * 100 / total);
    if (progress && percent != lastPercent) {
      lastPercent = percent;
      // Released so that a slow callback does not hold up workers that are finishing.
      lock.unlock();
      progress(PatchStage::kMatching, percent);
      lock.lock();
    }
    if (finished) break;
    // Workers notify only when they end; the timeout is what brings progress reports in between.
    done.wait_for(lock, std::chrono::milliseconds(200));
  }
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
  return !failed;
}

std::vector<uint8_t> EncodeTriples(const std::vector<ScanOutput>& outputs) {
  size_t count = 0;
  for (const ScanOutput& output : outputs) count += output.triples.size();
  std::vector<uint8_t> bytes(count * kControlTripleSize);
  uint8_t* at = bytes.data();
  for (const ScanOutput& output : outputs) {
    for (const ControlTriple& triple : output.triples) {
      WritePatchNumber(triple.diffCount, at);
      WritePatchNumber(triple.extraCount, at + kPatchNumberSize);
      WritePatchNumber(triple.oldSeek, at + 2 * kPatchNumberSize);
      at += kControlTripleSize;
    }
  }
  return bytes;
}

// Lays out header, control, diff and extra data as one list of parts and has them deflated into
// the container. The caller has already bounded newSize to what a patch number can carry.
bool Assemble(const std::vector<ScanOutput>& outputs, size_t newSize,
              std::vector<uint8_t>* container, std::string* error) {
  const std::vector<uint8_t> control = EncodeTriples(outputs);
  uint64_t diffLength = 0;
  for (const ScanOutput& output : outputs) diffLength += output.diff.size();
  // A length of 2^31 would read back as a negative number, and the header would be refused.
  if (control.size() > static_cast<uint64_t>(kMaxPatchMagnitude) ||
      diffLength > static_cast<uint64_t>(kMaxPatchMagnitude)) {
    *error = "the patch needs a block of 2 GiB or more, which the format cannot hold";
    return false;
  }
  uint8_t header[kPatchHeaderSize];
  std::copy(std::begin(kPatchMagic), std::end(kPatchMagic), header);
  WritePatchNumber(static_cast<int64_t>(control.size()), header + 8);
  WritePatchNumber(static_cast<int64_t>(diffLength), header + 16);
  WritePatchNumber(static_cast<int64_t>(newSize), header + 24);

  // The parts are given pointers to the header, the control bytes and the scan outputs, which must
  // stay unchanged until the encoder returns.
  std::vector<ChunkedPart> parts;
  parts.push_back({header, sizeof(header), kDeflateLevel});
  parts.push_back({control.data(), control.size(), kDeflateLevel});
  // The format has a single diff block, so the diff bytes of all segments come before the first
  // extra bytes.
  for (const ScanOutput& output : outputs) {
    parts.push_back({output.diff.data(), output.diff.size(), kDiffBlockDeflateLevel});
  }
  // The header has no length for this block: readers take what follows the diff block.
  for (const ScanOutput& output : outputs) {
    parts.push_back({output.extra.data(), output.extra.size(), kDeflateLevel});
  }
  return EncodePatchContainerInChunks(parts, WorkerThreads(), kDeflateChunkSize, container, error);
}

bool ReadInput(const std::string& path, const char* role, std::vector<uint8_t>* data,
               std::string* error) {
  int errorCode = 0;
  PatchFile file = PatchFile::OpenForRead(path, &errorCode);
  if (!file.valid()) {
    *error =
        std::string("cannot open the ") + role + " file " + path + ": " + std::strerror(errorCode);
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    *error = std::string("cannot read the ") + role + " file " + path;
    return false;
  }
  if (size >= kMaxPatchInputSize) {
    *error = std::string("the ") + role + " file " + path +
             " is 2 GiB or larger; BSDIFN40 patches cannot describe such files";
    return false;
  }
  try {
    data->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    *error = std::string("out of memory reading the ") + role + " file " + path;
    return false;
  }
  // A file that shrank after its size was taken gives a short count and fails here; an empty file
  // passes with 0 bytes.
  if (file.Read(data->data(), data->size()) != data->size()) {
    *error = std::string("cannot read the ") + role + " file " + path;
    return false;
  }
  return true;
}

}  // namespace

bool WritePatch(std::span<const uint8_t> oldData, std::span<const uint8_t> newData,
                std::vector<uint8_t>* container, std::string* error,
                const PatchWriterOptions& options) {
  const PatchProgress& progress = options.progress;
  if (static_cast<int64_t>(oldData.size()) >= kMaxPatchInputSize ||
      static_cast<int64_t>(newData.size()) >= kMaxPatchInputSize) {
    *error = "inputs of 2 GiB or more cannot be described by a BSDIFN40 patch";
    return false;
  }
  try {
    // Lives outside the inner block because compression needs the scan results after the index is
    // gone.
    std::vector<ScanOutput> outputs;
    {
      if (progress) progress(PatchStage::kSorting, 0);
      SuffixIndex index;
      if (!index.Build(oldData)) {
        *error = "out of memory sorting the old file";
        return false;
      }
      if (progress) progress(PatchStage::kSorting, 100);
      if (!ScanAll(oldData, newData, index, options, &outputs)) {
        *error = "out of memory matching the files";
        return false;
      }
    }  // the suffix array is released before compressing
    if (progress) progress(PatchStage::kCompressing, 0);
    if (!Assemble(outputs, newData.size(), container, error)) return false;
    if (progress) progress(PatchStage::kCompressing, 100);
    return true;
  } catch (const std::bad_alloc&) {
    *error = "out of memory creating the patch";
    return false;
  }
}

bool WritePatchFile(const std::string& oldPath, const std::string& newPath,
                    const std::string& patchPath, std::string* error,
                    const PatchWriterOptions& options) {
  // Declared outside the block below, so both inputs are freed before the container is written.
  std::vector<uint8_t> container;
  {
    std::vector<uint8_t> oldData, newData;
    if (!ReadInput(oldPath, "old", &oldData, error) ||
        !ReadInput(newPath, "new", &newData, error) ||
        !WritePatch(oldData, newData, &container, error, options)) {
      return false;
    }
  }
  int errorCode = 0;
  PatchFile out = PatchFile::CreateAlways(patchPath, &errorCode);
  if (!out.valid()) {
    *error = "cannot create the patch file " + patchPath + ": " + std::strerror(errorCode);
    return false;
  }
  // The close counts as part of the write, since its final flush can still fail.
  if (!out.Write(container.data(), container.size()) || !out.Close()) {
    // After a failed write the file is still open, and some systems do not remove an open file.
    out.Close();
    std::remove(patchPath.c_str());
    *error = "cannot write the patch file " + patchPath;
    return false;
  }
  return true;
}

const char* PatchStageName(PatchStage stage) {
  switch (stage) {
    case PatchStage::kSorting:
      return "sorting";
    case PatchStage::kMatching:
      return "matching";
    case PatchStage::kCompressing:
      return "compressing";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

}  // namespace kvx::patch
