#ifndef POOLRELEASE_H
#define POOLRELEASE_H

#include <QThreadPool>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Lets go of the values moved in on a pool thread. A long book's package,
// reading order, unpacking plan or table of contents is tens of thousands of
// small allocations: freed on the GUI thread, they would hold up the page
// being read or the next book's opening.
template <typename... T>
void ReleaseOnPool(T &&...values)
{
    static_assert((!std::is_lvalue_reference<T>::value && ...), "the values are moved in");
    auto held = std::make_shared<std::tuple<std::decay_t<T>...>>(std::forward<T>(values)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

#endif // POOLRELEASE_H
