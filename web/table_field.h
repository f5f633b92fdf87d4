// The page reads the core's tables one number at a time: a row's fields, listed in an array, by
// their index. A field outside the array reads as 0.
#pragma once

#include <cstdint>

template <int32_t Count>
int32_t TableField(const int32_t (&fields)[Count], int32_t field)
{
    return field >= 0 && field < Count ? fields[field] : 0;
}
