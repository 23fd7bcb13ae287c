#pragma once

#include "core/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct pw_context;
struct spa_hook;
struct spa_pod;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;

namespace quorvel {

// One video stream of a screen-cast session, read on PipeWire's own thread:
// the newest frame is kept, in the program's pixel format, at the output's
// own pixels. Shared-memory buffers only, which every compositor offers.
class PipeWireStream {
public:
    // `remote` is the session's PipeWire socket (the stream owns a duplicate).
    PipeWireStream(int remote, std::uint32_t node);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    bool started() const { return stream_ != nullptr; }
    // The newest complete frame, or a null image while none has come.
    Image latestFrame() const;

private:
    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* self);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<spa_hook> listener_;
    std::uint32_t format_ = 0;
    int width_ = 0;
    int height_ = 0;
    mutable std::mutex mutex_;
    Image latest_;
};

} // namespace quorvel
