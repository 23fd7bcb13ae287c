/*
 * Turns raw X protocol errors into readable log lines and passes on the first of each kind. Errors
 * come in through report, through take for those handed back by a reply call, or through drain for
 * those waiting among a connection's events; the last two both go through report. Names come from
 * fixed tables, matched to the numbers the server assigned, which extensionsOf looks up. The
 * extension list does not change after construction, so the mutex guards only the set of kinds
 * already seen.
 */
#include "X11ErrorLog.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {

// The core requests Quorvel sends on its own connections.
const char* coreRequest(std::uint8_t major)
{
    // A request not listed here yields null, and describe falls back to its number.
    switch (major) {
    case 3: return "GetWindowAttributes";
    case 14: return "GetGeometry";
    case 15: return "QueryTree";
    case 16: return "InternAtom";
    case 17: return "GetAtomName";
    case 20: return "GetProperty";
    case 23: return "GetSelectionOwner";
    case 43: return "GetInputFocus";
    case 54: return "FreePixmap";
    case 61: return "ClearArea";
    case 73: return "GetImage";
    case 98: return "QueryExtension";
    default: return nullptr;
    }
}

// Indexed by the core error code; 0 is not an error, hence the null in front.
constexpr const char* kCoreErrors[] = {nullptr,        "BadRequest", "BadValue",     "BadWindow",  "BadPixmap",
                                       "BadAtom",      "BadCursor",  "BadFont",      "BadMatch",   "BadDrawable",
                                       "BadAccess",    "BadAlloc",   "BadColormap",  "BadGC",      "BadIDChoice",
                                       "BadName",      "BadLength",  "BadImplementation"};

std::string hex(std::uint32_t value)
{
    // The longest result, "0x" with eight digits and the terminator, takes 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

xcb_extension_t damageExtension = {"DAMAGE", 0};

// Builds a table with one name in it: only(42, "GetMonitors") has 43 entries, the first 42 null.
// describe prints a null entry as a number, so RANDR's minor 7 reads "RANDR request 7".
std::vector<const char*> only(std::size_t minor, const char* name)
{
    std::vector<const char*> requests(minor + 1, nullptr);
    requests[minor] = name;
    return requests;
}

} // namespace

X11ErrorLog::X11ErrorLog(std::vector<Extension> extensions, Sink sink)
    : extensions_(std::move(extensions)), sink_(std::move(sink))
{
    // The line is passed as an argument, not as the format, so a percent sign in it stays literal.
    if (!sink_)
        sink_ = [](const std::string& line) { qWarning("%s", line.c_str()); };
}

std::vector<X11ErrorLog::Extension> X11ErrorLog::extensionsOf(xcb_connection_t* connection)
{
    struct Known {
        xcb_extension_t* id;
        Extension names;
    };
    const Known known[] = {
        {&xcb_shm_id,
         {"MIT-SHM", 0, 0, {"QueryVersion", "Attach", "Detach", "PutImage", "GetImage", "CreatePixmap"}, {"BadSeg"}}},
        {&xcb_composite_id,
         {"Composite",
          0,
          0,
          {"QueryVersion", "RedirectWindow", "RedirectSubwindows", "UnredirectWindow", "UnredirectSubwindows",
           "CreateRegionFromBorderClip", "NameWindowPixmap", "GetOverlayWindow", "ReleaseOverlayWindow"},
          {}}},
        {&damageExtension, {"DAMAGE", 0, 0, {"QueryVersion", "Create", "Destroy", "Subtract", "Add"}, {"BadDamage"}}},
        {&xcb_randr_id, {"RANDR", 0, 0, only(42, "GetMonitors"), {}}}, // of its many requests Quorvel sends one
    };
    std::vector<Extension> out;
    for (const Known& k : known) {
        // The server assigns these numbers when it starts, so they are asked for on each
        // connection and not built in.
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, k.id);
        if (!data || !data->present)
            continue;
        Extension e = k.names;
        e.majorOpcode = data->major_opcode;
        e.firstError = data->first_error;
        out.push_back(std::move(e));
    }
    return out;
}

const X11ErrorLog::Extension* X11ErrorLog::extensionFor(std::uint8_t major) const
{
    for (const Extension& e : extensions_)
        if (e.majorOpcode == major)
            return &e;
    return nullptr;
}

// Builds, for example, "BadDrawable from GetGeometry (resource 0x2a, sequence 7)" from major code
// 14 and error code 9. Each part without a known name is given by number, so an unfamiliar error
// still yields a usable line.
std::string X11ErrorLog::describe(const xcb_generic_error_t& error) const
{
    std::string request;
    // Major codes below 128 are core requests; extensions are numbered from 128 up, and their
    // minor code tells the request.
    if (error.major_code < 128) {
        const char* name = coreRequest(error.major_code);
        request = name ? name : "request " + std::to_string(error.major_code);
    } else if (const Extension* e = extensionFor(error.major_code)) {
        const char* name = error.minor_code < e->requests.size() ? e->requests[error.minor_code] : nullptr;
        request = e->name + " " + (name ? std::string(name) : "request " + std::to_string(error.minor_code));
    } else {
        request = "request " + std::to_string(error.major_code) + "." + std::to_string(error.minor_code);
    }

    std::string kind;
    if (error.error_code < std::size(kCoreErrors) && kCoreErrors[error.error_code])
        kind = kCoreErrors[error.error_code];
    // An extension's errors are numbered on from its first one: with DAMAGE's at 152, code 152 is
    // "BadDamage", and 153, if no other extension claims it, becomes "error 153". A first error of
    // 0 means the extension has none.
    for (const Extension& e : extensions_)
        if (kind.empty() && e.firstError != 0 && error.error_code >= e.firstError
            && error.error_code - e.firstError < int(e.errors.size()))
            kind = e.errors[std::size_t(error.error_code - e.firstError)];
    if (kind.empty())
        kind = "error " + std::to_string(error.error_code);
    return kind + " from " + request + " (resource " + hex(error.resource_id) + ", sequence "
           + std::to_string(error.full_sequence) + ")";
}

// The resource and sequence are not part of the kind, so the same failure on another window is not
// logged again.
bool X11ErrorLog::report(const xcb_generic_error_t& error)
{
    {
        // The lock ends before the sink is called, so a slow sink holds up no other thread and one
        // that reports again does not deadlock.
        std::lock_guard lock(mutex_);
        if (!seen_.insert({error.major_code, error.minor_code, error.error_code}).second)
            return false;
    }
    sink_("X error on the capture connection: " + describe(error) + "; later ones of this kind are not logged");
    return true;
}

// Accepts null, so callers can pass on the error pointer of a call that succeeded.
void X11ErrorLog::take(xcb_generic_error_t* error)
{
    if (!error)
        return;
    report(*error);
    std::free(error);
}

void X11ErrorLog::drain(xcb_connection_t* connection)
{
    // Polling never blocks: the loop ends as soon as nothing more has arrived.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if (event->response_type == 0)
            report(*reinterpret_cast<const xcb_generic_error_t*>(event));
        std::free(event);
    }
}

} // namespace quorvel
