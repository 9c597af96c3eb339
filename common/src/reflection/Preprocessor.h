#pragma once
// Preprocessor helpers behind the record and enum declaration macros.

#define REFLECT_CAT_(a, b) a##b
#define REFLECT_CAT(a, b) REFLECT_CAT_(a, b)
#define REFLECT_STRINGIZE_(x) #x
#define REFLECT_STRINGIZE(x) REFLECT_STRINGIZE_(x)

// Number of arguments, 1 to 64.
#define REFLECT_COUNT(...)                                                                         \
    REFLECT_COUNT_(__VA_ARGS__, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49,    \
                   48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, \
                   28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  \
                   8, 7, 6, 5, 4, 3, 2, 1)
#define REFLECT_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, \
                       _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32,  \
                       _33, _34, _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47,  \
                       _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62,  \
                       _63, _64, N, ...)                                                           \
    N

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

// REFLECT_FOR_EACH(M, context, x1, x2, ...) gives M(context, x1) M(context, x2) ...
#define REFLECT_FOR_EACH(M, c, ...) \
    REFLECT_CAT(REFLECT_FOR_EACH_, REFLECT_COUNT(__VA_ARGS__))(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_1(M, c, x) M(c, x)
#define REFLECT_FOR_EACH_2(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_1(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_3(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_2(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_4(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_3(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_5(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_4(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_6(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_5(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_7(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_6(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_8(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_7(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_9(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_8(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_10(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_9(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_11(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_10(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_12(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_11(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_13(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_12(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_14(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_13(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_15(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_14(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_16(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_15(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_17(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_16(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_18(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_17(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_19(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_18(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_20(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_19(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_21(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_20(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_22(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_21(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_23(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_22(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_24(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_23(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_25(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_24(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_26(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_25(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_27(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_26(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_28(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_27(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_29(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_28(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_30(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_29(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_31(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_30(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_32(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_31(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_33(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_32(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_34(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_33(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_35(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_34(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_36(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_35(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_37(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_36(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_38(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_37(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_39(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_38(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_40(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_39(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_41(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_40(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_42(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_41(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_43(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_42(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_44(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_43(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_45(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_44(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_46(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_45(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_47(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_46(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_48(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_47(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_49(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_48(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_50(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_49(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_51(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_50(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_52(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_51(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_53(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_52(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_54(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_53(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_55(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_54(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_56(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_55(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_57(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_56(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_58(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_57(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_59(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_58(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_60(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_59(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_61(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_60(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_62(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_61(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_63(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_62(M, c, __VA_ARGS__)
#define REFLECT_FOR_EACH_64(M, c, x, ...) M(c, x) REFLECT_FOR_EACH_63(M, c, __VA_ARGS__)
