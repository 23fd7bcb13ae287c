#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Memory mapped apart from malloc, owned by this object: unmapping returns
// it to the system at once, whichever thread's malloc arena would otherwise
// have kept it. Fresh mappings read as zeros.
class AnonymousMapping {
public:
    struct Options {
        // Without a reservation the system lends pages as they are touched,
        // so a generous size costs nothing until it is used.
        bool reserve = true;
        // For memory written whole: large pages fault in a fraction of the
        // times. The mapping then starts on a large page's boundary and ends
        // on one, else the system would give its head and tail small pages.
        bool hugePages = false;
    };

    AnonymousMapping() = default;
    explicit AnonymousMapping(Options options) : options_(options) {}
    AnonymousMapping(const AnonymousMapping&) = delete;
    AnonymousMapping& operator=(const AnonymousMapping&) = delete;
    AnonymousMapping(AnonymousMapping&& other) noexcept;
    AnonymousMapping& operator=(AnonymousMapping&& other) noexcept;
    ~AnonymousMapping();

    // A new mapping of `bytes`; empty when the system refuses.
    static AnonymousMapping map(std::size_t bytes, Options options);
    // Takes back what release() gave away, with the options it was mapped with.
    static AnonymousMapping adopt(std::uint8_t* data, std::size_t bytes, Options options);

    // At least n bytes, this mapping's when it is large enough, else a new
    // one (the old contents are gone); null when memory runs out.
    std::uint8_t* atLeast(std::size_t n);
    // Gives the memory to the caller, who owes it an adopt().
    std::uint8_t* release();
    void unmap();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isNull() const { return !data_; }

private:
    // What the system maps for n bytes: more than n with large pages.
    std::size_t mappedLength(std::size_t n) const;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Options options_;
};

} // namespace quorvel
