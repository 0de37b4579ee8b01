/* The result of an operation that answers a value: the value, or the error that stopped it.
 * An operation that answers nothing returns std::optional<E> instead (nullopt = it worked). */
#ifndef QUILLET_HOST_EXPECTED_H
#define QUILLET_HOST_EXPECTED_H

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace qsim {

template <class T, class E>
class Expected {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, std::remove_cv_t<E>>,
                  "a value and an error of one type cannot be told apart");

public:
    // Implicit from whatever converts to exactly one of the two, or is exactly one of them, so
    // `return value;` and `return error;` both read as they should (also for a path and a
    // text, which convert into each other); anything else that converts to both is refused.
    template <class U>
    requires(std::convertible_to<U, T> &&
             (!std::convertible_to<U, E> || std::same_as<std::remove_cvref_t<U>, T>))
        Expected(U &&value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class U>
    requires(std::convertible_to<U, E> &&
             (!std::convertible_to<U, T> || std::same_as<std::remove_cvref_t<U>, E>))
        Expected(U &&error)
        : state_(std::in_place_index<1>, std::forward<U>(error)) {}

    bool ok() const { return state_.index() == 0; }

    // The value; only when ok().
    T &value() & { return std::get<0>(state_); }
    const T &value() const & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }

    // The error; only when !ok().
    const E &error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace qsim

#endif  // QUILLET_HOST_EXPECTED_H
