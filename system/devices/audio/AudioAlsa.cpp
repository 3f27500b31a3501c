/*
 * Queues sound under one mutex and lets a single writer thread carry it to ALSA in chunks. Open
 * configures the device and starts that thread last; Write appends and signals; the thread loops
 * over cuts, feeding and position updates until Close stops and joins it. Positions are frame
 * counts with played_ never above submitted_. A device failure sets lost_ for good, after which
 * writes are refused.
 */
#include "system/devices/audio/AudioAlsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>

namespace audio {
namespace {

constexpr unsigned kLatencyMicroseconds = 500'000;
constexpr int kPollMilliseconds = 10;
// Caps one hand-over, about 46 ms of sound at 44100 Hz, so that flush and stop requests are looked
// at between chunks.
constexpr snd_pcm_uframes_t kFramesPerWrite = 2048;

// libasound reports configuration trouble on stderr by itself; the reason
// string carries what a user needs instead.
void IgnoreLibraryMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AudioAlsa::AudioAlsa(std::string device) : device_(std::move(device)) {}

AudioAlsa::~AudioAlsa() { Close(); }

bool AudioAlsa::Open(const AudioFormat& format) {
    format_ = format;
    snd_lib_error_set_handler(IgnoreLibraryMessage);
    // In non-blocking mode a full device buffer makes snd_pcm_writei return -EAGAIN instead of
    // sleeping until there is room.
    int error = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        pcm_ = nullptr;
        reason_ = "the ALSA device '" + device_ + "' could not be opened: " + snd_strerror(error);
        return false;
    }
    error = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                               format.frameRate, 1, kLatencyMicroseconds);
    snd_pcm_sw_params_t* software = nullptr;
    // Each step runs only if the one before succeeded, so the first error code reaches the shared
    // failure branch below.
    if (error >= 0) error = snd_pcm_sw_params_malloc(&software);
    if (error >= 0) {
        // Start with the first frame, so that a short sound plays too.
        snd_pcm_sw_params_current(pcm_, software);
        snd_pcm_sw_params_set_start_threshold(pcm_, software, 1);
        error = snd_pcm_sw_params(pcm_, software);
        snd_pcm_sw_params_free(software);
    }
    if (error < 0) {
        reason_ = "the ALSA device '" + device_ + "' does not play 16-bit stereo at " +
                  std::to_string(format.frameRate) + " Hz: " + snd_strerror(error);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    // Started last, because the thread uses pcm_ and format_, which are set above without the
    // lock.
    writer_ = std::thread([this] { WriterLoop(); });
    return true;
}

bool AudioAlsa::Write(std::span<const std::byte> frames) {
    std::lock_guard lock(mutex_);
    if (lost_) return false;
    queue_.insert(queue_.end(), frames.begin(), frames.end());
    changed_.notify_all();
    return true;
}

std::uint64_t AudioAlsa::PlayedFrames() {
    std::lock_guard lock(mutex_);
    return played_;
}

std::uint64_t AudioAlsa::Flush() {
    std::unique_lock lock(mutex_);
    if (lost_ || !pcm_) {
        queue_.clear();
        submitted_ = played_;
        return played_;
    }
    // Feed calls snd_pcm_writei with the mutex released, so dropping from this thread could
    // overlap a write. The writer makes the cut instead, between two chunks.
    flushRequested_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !flushRequested_ || lost_; });
    return submitted_;
}

void AudioAlsa::Close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined without the lock, which the writer needs to leave its loop; only then may the device
    // be closed.
    if (writer_.joinable()) writer_.join();
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

bool AudioAlsa::Lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

std::string AudioAlsa::Reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void AudioAlsa::SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

void AudioAlsa::WriterLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A cut goes before feeding, so frames about to be discarded are not handed over first.
        if (flushRequested_) {
            CutOnWriterThread();
            continue;
        }
        const bool fed = !lost_ && Feed(lock);
        if (!lost_) UpdatePlayed();
        // While the device drains, look again soon so PlayedFrames stays fresh.
        if (!fed) changed_.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
    }
}

bool AudioAlsa::Feed(std::unique_lock<std::mutex>& lock) {
    const std::size_t frameBytes = format_.BytesPerFrame();
    // Whole frames only: with 4-byte frames, 10000 queued bytes are 2500 frames, of which 2048 go
    // now.
    const std::size_t frames = std::min<std::size_t>(queue_.size() / frameBytes, kFramesPerWrite);
    if (frames == 0) return false;
    // Copied because Write may grow the queue while the lock is open, and a deque is not
    // contiguous memory.
    chunk_.assign(queue_.begin(), queue_.begin() + std::ptrdiff_t(frames * frameBytes));
    lock.unlock();
    snd_pcm_sframes_t written = snd_pcm_writei(pcm_, chunk_.data(), frames);
    if (written == -EAGAIN) {
        snd_pcm_wait(pcm_, kPollMilliseconds);
    } else if (written == -EPIPE || written == -ESTRPIPE) {
        // The device ran dry (or was suspended): expected between sounds.
        written = snd_pcm_recover(pcm_, int(written), 1);
    }
    lock.lock();
    // ALSA may take fewer frames than offered, so only those leave the queue. A successful
    // recovery gives 0, which keeps the chunk queued for the next round.
    if (written > 0) {
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(std::size_t(written) * frameBytes));
        submitted_ += std::uint64_t(written);
    } else if (written < 0 && written != -EAGAIN) {
        MarkLost("play", long(written));
    }
    // True even after -EAGAIN, since snd_pcm_wait has already done the pausing.
    return true;
}

void AudioAlsa::UpdatePlayed() {
    snd_pcm_sframes_t delay = 0;
    std::uint64_t heard = submitted_;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &delay) == 0 && delay > 0) {
        // With 10000 frames submitted and a delay of 3000, 7000 have been heard; the minimum keeps
        // the unsigned subtraction from wrapping.
        heard = submitted_ - std::min<std::uint64_t>(std::uint64_t(delay), submitted_);
    }
    // The position never steps back, even when the reported delay grows.
    played_ = std::clamp(heard, played_, submitted_);
}

void AudioAlsa::CutOnWriterThread() {
    // Read before the drop: a stopped device is not RUNNING, and all submitted frames would then
    // count as heard.
    UpdatePlayed();
    snd_pcm_drop(pcm_);
    const int error = snd_pcm_prepare(pcm_);
    queue_.clear();
    // Numbering resumes at the cut: after 10000 submitted and 7000 heard, the next frame written
    // is number 7000.
    submitted_ = played_;
    flushRequested_ = false;
    if (error < 0) MarkLost("restart after a cut", error);
    changed_.notify_all();
}

void AudioAlsa::MarkLost(const char* what, long error) {
    if (lost_) return;
    lost_ = true;
    reason_ = "the ALSA device '" + device_ + "' failed to " + what + ": " + snd_strerror(int(error));
    queue_.clear();
    changed_.notify_all();
    if (wakeup_) wakeup_();
}

}  // namespace audio
