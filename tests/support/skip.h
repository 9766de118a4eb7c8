#pragma once

#include <QTest>

// QSKIP without its variadic part warns under clang's pedantic checks.
#define TOVRANE_SKIP(reason)                                                                       \
    do {                                                                                           \
        QTest::qSkip(reason, __FILE__, __LINE__);                                                  \
        return;                                                                                    \
    } while (false)
