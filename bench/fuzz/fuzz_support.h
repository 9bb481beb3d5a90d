#pragma once
// Shared pieces of the fuzz targets: a Qt application object for code that
// posts events or reads files, a check that aborts with a message (so the
// fuzzer keeps the input), and a private scratch folder.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace fuzz {
inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives for the whole run
}

// A scratch folder that lives as long as the process.
inline QString scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zw-fuzz-XXXXXX"));
    return dir.path();
}
}
