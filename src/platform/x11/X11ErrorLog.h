#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quorvel {

// The X errors of a connection Quorvel owns, logged with the request's name:
// each kind (request and error code) once, as a window that keeps vanishing
// under a capture would otherwise fill the log.
class X11ErrorLog {
public:
    struct Extension {
        std::string name;
        std::uint8_t majorOpcode = 0;
        std::uint8_t firstError = 0;
        std::vector<const char*> requests; // by minor opcode
        std::vector<const char*> errors; // from firstError on
    };
    using Sink = std::function<void(const std::string&)>;

    // `sink` receives each line; without one they go to Qt's warnings.
    explicit X11ErrorLog(std::vector<Extension> extensions, Sink sink = {});
    // The extensions Quorvel uses, numbered as the connection's server does;
    // those the server lacks are left out.
    static std::vector<Extension> extensionsOf(xcb_connection_t* connection);

    std::string describe(const xcb_generic_error_t& error) const;
    // True when this kind was new and got logged.
    bool report(const xcb_generic_error_t& error);
    // As report; takes an error a reply handed back, and frees it.
    void take(xcb_generic_error_t* error);
    // Reads what has arrived on the connection: errors are reported, the
    // rest (events no one waits for between requests) dropped.
    void drain(xcb_connection_t* connection);

private:
    const Extension* extensionFor(std::uint8_t major) const;

    std::vector<Extension> extensions_;
    Sink sink_;
    std::mutex mutex_;
    std::set<std::tuple<std::uint8_t, std::uint16_t, std::uint8_t>> seen_;
};

} // namespace quorvel
