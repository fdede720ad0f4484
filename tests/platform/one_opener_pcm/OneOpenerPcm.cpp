// A playback device of ALSA's plugin kind for the sound tests: like a sound
// card's hw: device it admits one opener at a time, and it plays at the
// pace of its clock, writing what it plays (S16LE, two channels, 48000 Hz)
// to the file its "file" setting names.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

std::atomic<bool> s_taken { false };

struct Device {
    snd_pcm_ioplug_t io {};
    FILE* file = nullptr;
    snd_pcm_uframes_t written = 0;
    timespec started {};
    bool running = false;
};

Device* Of(snd_pcm_ioplug_t* io)
{
    return static_cast<Device*>(io->private_data);
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io)
{
    Device* device = Of(io);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double seconds = double(now.tv_sec - device->started.tv_sec) + (now.tv_nsec - device->started.tv_nsec) / 1e9;
    const auto elapsed = device->running ? snd_pcm_uframes_t(seconds * io->rate) : 0;
    return snd_pcm_sframes_t(std::min(elapsed, device->written) % io->buffer_size);
}

int Start(snd_pcm_ioplug_t* io)
{
    Device* device = Of(io);
    clock_gettime(CLOCK_MONOTONIC, &device->started);
    device->running = true;
    const long periodNs = long(io->period_size * 1000000000ULL / io->rate);
    const itimerspec tick { { 0, periodNs }, { 0, periodNs } };
    return timerfd_settime(io->poll_fd, 0, &tick, nullptr);
}

int Stop(snd_pcm_ioplug_t* io)
{
    Of(io)->running = false;
    const itimerspec off {};
    return timerfd_settime(io->poll_fd, 0, &off, nullptr);
}

int Prepare(snd_pcm_ioplug_t* io)
{
    Of(io)->written = 0;
    return 0;
}

snd_pcm_sframes_t Transfer(
    snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    const char* frames = static_cast<const char*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 8;
    fwrite(frames, 4, size, Of(io)->file);
    Of(io)->written += size;
    return snd_pcm_sframes_t(size);
}

int PollRevents(snd_pcm_ioplug_t*, struct pollfd* fds, unsigned int, unsigned short* revents)
{
    uint64_t ticks = 0;
    if (read(fds[0].fd, &ticks, sizeof ticks) < 0 && errno != EAGAIN)
        return -errno;
    *revents = POLLOUT;
    return 0;
}

int Close(snd_pcm_ioplug_t* io)
{
    Device* device = Of(io);
    fclose(device->file);
    close(io->poll_fd);
    delete device;
    s_taken = false;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks {};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.prepare = Prepare;
    callbacks.poll_revents = PollRevents;
    callbacks.close = Close;
    return callbacks;
}();

int Constrain(snd_pcm_ioplug_t* io)
{
    static const unsigned int access[] = { SND_PCM_ACCESS_RW_INTERLEAVED };
    static const unsigned int format[] = { SND_PCM_FORMAT_S16_LE };
    int rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (rc >= 0)
        rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    if (rc >= 0)
        rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    if (rc >= 0)
        rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 48000, 48000);
    if (rc >= 0)
        rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 1920, 19200);
    if (rc >= 0)
        rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return rc;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(plovix_one)
{
    (void)root;
    const char* path = nullptr;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) >= 0 && strcmp(id, "file") == 0)
            snd_config_get_string(entry, &path);
    }
    if (stream != SND_PCM_STREAM_PLAYBACK || !path)
        return -EINVAL;
    if (s_taken.exchange(true))
        return -EBUSY;
    auto* device = new Device;
    device->file = fopen(path, "ab");
    device->io.version = SND_PCM_IOPLUG_VERSION;
    device->io.name = "one opener";
    device->io.callback = &kCallbacks;
    device->io.private_data = device;
    device->io.poll_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    device->io.poll_events = POLLIN;
    const int made
        = device->file && device->io.poll_fd >= 0 ? snd_pcm_ioplug_create(&device->io, name, stream, mode) : -EIO;
    if (made < 0) {
        if (device->file)
            fclose(device->file);
        if (device->io.poll_fd >= 0)
            close(device->io.poll_fd);
        delete device;
        s_taken = false;
        return made;
    }
    const int constrained = Constrain(&device->io);
    if (constrained < 0) {
        snd_pcm_ioplug_delete(&device->io);
        return constrained;
    }
    *pcmp = device->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(plovix_one);
}
