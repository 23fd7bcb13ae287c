#pragma once

#include <memory>
#include <utility>

namespace quorvel {

// Lets a callback that may outlive the object which made it (a queued task,
// a completion held by someone else, a flow's clean-up) find out that the
// object is gone, and then do nothing. The owner keeps one as its last
// member, so that it ends before any other member goes, or calls end()
// first thing in a destructor that can set callbacks off. Main thread only.
class LifeToken {
public:
    LifeToken() = default;
    ~LifeToken() { end(); }
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    // What a callback keeps: true while the owner lives.
    class Watch {
    public:
        Watch() = default;
        explicit operator bool() const { return !cell_.expired(); }

    private:
        friend class LifeToken;
        explicit Watch(std::weak_ptr<const void> cell) : cell_(std::move(cell)) {}
        std::weak_ptr<const void> cell_;
    };

    Watch watch() const { return Watch(cell_); }
    // From now on every watch reads false and guarded callbacks do nothing.
    void end() { cell_.reset(); }

    // `f` as a callback that does nothing once the owner is gone.
    template <class F>
    auto guard(F f) const
    {
        return [alive = watch(), f = std::move(f)](auto&&... args) mutable {
            if (alive)
                f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const void> cell_ = std::make_shared<char>(0);
};

} // namespace quorvel
