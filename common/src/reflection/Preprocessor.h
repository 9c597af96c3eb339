/*
 * Counts macro arguments and pastes the count onto a helper's name to split off the last one,
 * which lets a type containing commas stand before a member name.
 */
#pragma once
// Preprocessor helpers behind the record declaration macros.

#define REFLECT_CAT_(a, b) a##b
// The extra level expands a and b before they are joined; pasting directly would join the text
// REFLECT_COUNT instead of its number.
#define REFLECT_CAT(a, b) REFLECT_CAT_(a, b)
#define REFLECT_STRINGIZE_(x) #x
#define REFLECT_STRINGIZE(x) REFLECT_STRINGIZE_(x)

// Number of arguments, 1 to 8.
#define REFLECT_COUNT(...) REFLECT_COUNT_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1)
// The arguments push the numbers to the right: a, b, c, 8, 7, 6, 5, 4 fill the first eight places,
// so N is 3.
#define REFLECT_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, N, ...) N

// The last argument, and all arguments but the last (1 to 8 arguments).
#define REFLECT_LAST(...) REFLECT_CAT(REFLECT_LAST_, REFLECT_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define REFLECT_INIT(...) REFLECT_CAT(REFLECT_INIT_, REFLECT_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define REFLECT_LAST_1(a1) a1
#define REFLECT_INIT_1(a1)
#define REFLECT_LAST_2(a1, a2) a2
#define REFLECT_INIT_2(a1, a2) a1
#define REFLECT_LAST_3(a1, a2, a3) a3
#define REFLECT_INIT_3(a1, a2, a3) a1, a2
#define REFLECT_LAST_4(a1, a2, a3, a4) a4
#define REFLECT_INIT_4(a1, a2, a3, a4) a1, a2, a3
#define REFLECT_LAST_5(a1, a2, a3, a4, a5) a5
#define REFLECT_INIT_5(a1, a2, a3, a4, a5) a1, a2, a3, a4
#define REFLECT_LAST_6(a1, a2, a3, a4, a5, a6) a6
#define REFLECT_INIT_6(a1, a2, a3, a4, a5, a6) a1, a2, a3, a4, a5
#define REFLECT_LAST_7(a1, a2, a3, a4, a5, a6, a7) a7
#define REFLECT_INIT_7(a1, a2, a3, a4, a5, a6, a7) a1, a2, a3, a4, a5, a6
#define REFLECT_LAST_8(a1, a2, a3, a4, a5, a6, a7, a8) a8
#define REFLECT_INIT_8(a1, a2, a3, a4, a5, a6, a7, a8) a1, a2, a3, a4, a5, a6, a7
