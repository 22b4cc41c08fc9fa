#pragma once
// Owning pointer whose deleter travels with the object, so an object made in
// one library is always destroyed by the code of the library that made it.

#include <cstddef>
#include <functional>
#include <utility>

template <typename T>
void CustomDelete(T* p)
{
    // Through the virtual destructor when T is polymorphic.
    delete p;
}

template <typename T, typename U = T>
class custom_unique_ptr
{
public:
    using element_type = T;
    using pointer = T*;
    using deleter_type = std::function<void(T*)>;

    custom_unique_ptr() noexcept = default;
    custom_unique_ptr(std::nullptr_t) noexcept {}
    custom_unique_ptr(T* p, deleter_type deleter) noexcept : m_Deleter(std::move(deleter)), m_Ptr(p) {}

    custom_unique_ptr(custom_unique_ptr&& other) noexcept
        : m_Deleter(std::move(other.m_Deleter)), m_Ptr(std::exchange(other.m_Ptr, nullptr))
    {
        other.m_Deleter = nullptr;
    }

    custom_unique_ptr& operator=(custom_unique_ptr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_Deleter = std::move(other.m_Deleter);
            other.m_Deleter = nullptr;
            m_Ptr = std::exchange(other.m_Ptr, nullptr);
        }
        return *this;
    }

    custom_unique_ptr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    custom_unique_ptr(const custom_unique_ptr&) = delete;
    custom_unique_ptr& operator=(const custom_unique_ptr&) = delete;

    ~custom_unique_ptr() { reset(); }

    // Gives up ownership; the deleter stays for a later reset(p).
    T* release() noexcept { return std::exchange(m_Ptr, nullptr); }

    // Takes p in place of the held object, which the stored deleter ends.
    void reset(T* p = nullptr) noexcept
    {
        T* old = std::exchange(m_Ptr, p);
        if (old != nullptr && m_Deleter)
            m_Deleter(old);
    }

    T* get() const noexcept { return m_Ptr; }
    const deleter_type& get_deleter() const noexcept { return m_Deleter; }
    explicit operator bool() const noexcept { return m_Ptr != nullptr; }
    T& operator*() const noexcept { return *m_Ptr; }
    T* operator->() const noexcept { return m_Ptr; }

    friend bool operator==(const custom_unique_ptr& a, const custom_unique_ptr& b) noexcept { return a.m_Ptr == b.m_Ptr; }
    friend bool operator==(const custom_unique_ptr& a, std::nullptr_t) noexcept { return a.m_Ptr == nullptr; }
    friend bool operator<(const custom_unique_ptr& a, const custom_unique_ptr& b) noexcept
    {
        return std::less<T*>()(a.m_Ptr, b.m_Ptr);
    }

private:
    deleter_type m_Deleter;
    T* m_Ptr = nullptr;
};

template <typename T, typename... Args>
custom_unique_ptr<T, T> make_custom_unique(Args&&... args)
{
    return custom_unique_ptr<T, T>(new T(std::forward<Args>(args)...), &CustomDelete<T>);
}
