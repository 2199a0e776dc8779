#pragma once

#include <memory>
#include <utility>

namespace corvalume {

// Lets work that finishes later (a worker's result, a posted step, a callback from another service)
// find out whether the object that started it still exists. The owner holds a guard as a member; the
// work carries a token and runs nothing once the guard is gone or ended. Tokens may be copied and
// checked on any thread; the guard itself is used on its owner's thread.
class LifetimeGuard {
public:
    class Token {
    public:
        Token() = default;
        // True once the guard was destroyed or ended.
        bool expired() const { return m_alive.expired(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::weak_ptr<void> alive) : m_alive(std::move(alive)) {}
        std::weak_ptr<void> m_alive;
    };

    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    Token token() const { return Token(m_alive); }
    // Expires every token handed out so far and from now on; for an owner whose destructor must stop
    // callbacks before it waits for its workers.
    void end() { m_alive.reset(); }

    // `action` wrapped so that it does nothing once this guard is gone.
    template <typename Action>
    auto guard(Action action) const
    {
        return [token = token(), action = std::move(action)](auto&&... arguments) mutable {
            if (!token.expired())
                action(std::forward<decltype(arguments)>(arguments)...);
        };
    }

private:
    std::shared_ptr<void> m_alive = std::make_shared<char>(0);
};

}  // namespace corvalume
