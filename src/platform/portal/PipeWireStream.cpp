/*
 * Receives one PipeWire node's video on a thread loop of its own and keeps a converted copy of the
 * newest whole frame. The constructor connects and offers pixel formats; the stream's format event
 * then records the agreed layout, which the process event needs before it accepts a buffer. The
 * layout fields are touched only by those two callbacks on the loop's thread and so need no lock.
 * The finished frame crosses to other threads, so the mutex guards it on both sides.
 */
#include "PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace quorvel {

namespace {
// Copies one frame into the program's format: BGRA bytes, premultiplied
// (screen pixels are opaque, so the padding byte becomes full alpha).
Image convert(const std::uint8_t* data, int stride, int width, int height, std::uint32_t format)
{
    Image image = Image::createUninitialized(width, height);
    if (image.isNull())
        return image;
    // The formats name the bytes in memory order, so the two RGB ones need bytes 0 and 2 exchanged
    // to become BGRA.
    const bool swapRedBlue = format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride, as a producer may pad them beyond width * 4; the wider type
        // keeps y * stride from overflowing an int.
        const std::uint8_t* in = data + std::ptrdiff_t(y) * stride;
        std::uint8_t* out = image.mutableRow(y);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = swapRedBlue ? in[2] : in[0];
            out[1] = in[1];
            out[2] = swapRedBlue ? in[0] : in[2];
            out[3] = 0xff;
        }
    }
    return image;
}
} // namespace

// Each step runs only if the one before it worked. Any failure leaves stream_ null, which is what
// started() reports, and leaves the destructor to release whatever was made.
PipeWireStream::PipeWireStream(int remote, std::uint32_t node) : listener_(std::make_unique<spa_hook>())
{
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("quorvel-cast", nullptr);
    if (!loop_)
        return;
    // Held until setup ends: the loop's thread starts at once, and its callbacks read stream_,
    // which must be set before they can run.
    pw_thread_loop_lock(loop_);
    if (pw_thread_loop_start(loop_) < 0) {
        pw_thread_loop_unlock(loop_);
        return;
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    // PipeWire takes over the descriptor it is given and closes it on disconnect, so it gets a
    // duplicate and the caller's stays open. The 3 keeps the duplicate clear of the standard
    // streams.
    const int fd = context_ ? fcntl(remote, F_DUPFD_CLOEXEC, 3) : -1;
    core_ = fd >= 0 ? pw_context_connect_fd(context_, fd, nullptr, 0) : nullptr;
    if (core_) {
        stream_ = pw_stream_new(core_, "Quorvel scrolling capture",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    if (stream_) {
        // Static because PipeWire stores the pointer to this table and not a copy; it must outlast
        // the constructor.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.param_changed = &PipeWireStream::onParamChanged;
            e.process = &PipeWireStream::onProcess;
            return e;
        }();
        pw_stream_add_listener(stream_, listener_.get(), &events, this);

        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1),
                            maxSize = SPA_RECTANGLE(16384, 16384);
        const spa_fraction defaultRate = SPA_FRACTION(30, 1), minRate = SPA_FRACTION(0, 1),
                           maxRate = SPA_FRACTION(240, 1);
        const spa_pod* params[1];
        // The first of the five values is the default and the other four are the alternatives,
        // which is why BGRx stands twice. All of them take four bytes a pixel, as convert() and
        // the size check in onProcess() assume.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        // MAP_BUFFERS makes PipeWire map memfd buffers, without which onProcess() would find no
        // data pointer in them.
        if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
                              1) < 0) {
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
    }
    pw_thread_loop_unlock(loop_);
}

PipeWireStream::~PipeWireStream()
{
    // Stopping the loop joins its thread, so no callback can run while the rest is taken down
    // without the lock. After that each object goes before the one it was made from: stream, core,
    // context, loop.
    if (loop_)
        pw_thread_loop_stop(loop_);
    if (stream_)
        pw_stream_destroy(stream_);
    if (core_)
        pw_core_disconnect(core_);
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
}

Image PipeWireStream::latestFrame() const
{
    // The frame stays in place after it is read, so calls made between two buffers return the same
    // picture.
    std::lock_guard lock(mutex_);
    return latest_;
}

void PipeWireStream::onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireStream*>(data);
    // A null param means the format was withdrawn; the last known layout then stays.
    if (!param || id != SPA_PARAM_Format)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    self->format_ = info.format;
    self->width_ = int(info.size.width);
    self->height_ = int(info.size.height);
    std::uint8_t buffer[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1];
    // Only plain memory and memfd are accepted, which rules out DMA-BUF: convert() reads the
    // pixels with the CPU.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(self->stream_, params, 1);
}

void PipeWireStream::onProcess(void* data)
{
    auto* self = static_cast<PipeWireStream*>(data);
    // Only the newest buffer matters: older ones go straight back.
    pw_buffer* newest = nullptr;
    // Each buffer overtaken by a newer one is queued again at once, and the last one after its
    // use, whole or not. A buffer kept back would be lost to the producer.
    while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
        if (newest)
            pw_stream_queue_buffer(self->stream_, newest);
        newest = b;
    }
    if (!newest)
        return;
    const spa_data& d = newest->buffer->datas[0];
    const int stride = d.chunk ? d.chunk->stride : 0;
    // At 1920x1080 the stride must be at least 7680 bytes, and with that stride the chunk must
    // hold 8294400. A zero or negative stride fails too, and a rejected buffer leaves the previous
    // frame in place.
    const bool whole = d.data && d.chunk && self->width_ > 0 && self->height_ > 0 &&
                       stride >= self->width_ * 4 &&
                       std::int64_t(d.chunk->size) >= std::int64_t(stride) * self->height_ &&
                       !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
    if (whole) {
        Image frame = convert(static_cast<const std::uint8_t*>(d.data) + d.chunk->offset, stride, self->width_,
                              self->height_, self->format_);
        // Taken only after the conversion, so a reader waits for a move and not for a whole
        // frame's copy.
        std::lock_guard lock(self->mutex_);
        self->latest_ = std::move(frame);
    }
    pw_stream_queue_buffer(self->stream_, newest);
}

} // namespace quorvel
