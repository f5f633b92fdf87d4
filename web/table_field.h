// The page reads the core's tables one number or text at a time: a row by its index, a row's
// fields, listed in an array, by theirs. An index outside the table, or a field outside the row,
// reads as the empty value (0 unless the table says otherwise; null for a text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A row's fields in the order the page numbers them.
template <typename... Values>
std::array<int32_t, sizeof...(Values)> Fields(Values... values)
{
    return std::array<int32_t, sizeof...(Values)>{{values...}};
}

template <std::size_t Count>
int32_t TableField(const std::array<int32_t, Count>& fields, int32_t field, int32_t outside = 0)
{
    return field >= 0 && static_cast<std::size_t>(field) < Count ? fields[static_cast<std::size_t>(field)] : outside;
}

// What read(index) gives for a row of a table of count rows; the empty value of its type outside.
template <typename Read>
auto TableEntry(int32_t count, int32_t index, Read read) -> decltype(read(index))
{
    return index >= 0 && index < count ? read(index) : decltype(read(index)){};
}

// Field `field` of row `index` of a table of count rows, whose fields fieldsOf(index) lists.
template <typename FieldsOf>
int32_t TableField(int32_t count, int32_t index, int32_t field, FieldsOf fieldsOf, int32_t outside = 0)
{
    return index >= 0 && index < count ? TableField(fieldsOf(index), field, outside) : outside;
}
