#pragma once
// unmovable_vector: a growable array that stays with its owner: it can be
// filled, read and handed out by reference, but neither copied nor moved.

#include <vector>

template <typename T>
class unmovable_vector : public std::vector<T>
{
public:
    unmovable_vector() = default;
    unmovable_vector(const unmovable_vector&) = delete;
    unmovable_vector& operator=(const unmovable_vector&) = delete;
};
